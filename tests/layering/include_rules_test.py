#!/usr/bin/env python3
"""Checks every #include of src/ against the table of docs/include-rules.md, that no files of src/
include each other in a ring, and that the TOML library stays with the code that reads or writes
TOML.

  include_rules_test.py SOURCE_DIR       checks the checkout
  include_rules_test.py --fixtures       checks the checker on small trees that break each rule
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
ROW = re.compile(r'^\|\s*`([^`]+)`\s*\|([^|]*)\|')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c', '.def', '.inc')
# Where the build looks for a quoted include after the including file's own folder.
SEARCH_FOLDERS = ('src', 'src/support', 'src/context')


def read_table(path):
    rules = {}
    with open(path, encoding='utf-8') as table:
        for line in table:
            match = ROW.match(line)
            if not match:
                continue
            rules[match.group(1)] = set(re.findall(r'`([^`]+)`', match.group(2)))
    return rules


def owner(relative, rules):
    """The most specific row holding a path under src/, or None."""
    best = None
    for folder in rules:
        if relative == folder or relative.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(root, including, name):
    for base in (os.path.dirname(including),) + tuple(os.path.join(root, f) for f in SEARCH_FOLDERS):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


# The TOML library is seen by the settings and the TOML helpers of support/ alone. Anywhere else
# only a source file may reach it, and only by naming a support/toml_* header itself: it then reads
# TOML of its own; no header outside these does, so none brings the library to its includers.
TOML_LIBRARY = 'toml++/'
TOML_HOMES = ('settings/', 'support/toml_')


def in_toml_home(relative):
    return relative.startswith(TOML_HOMES)


def includes_of(path):
    with open(path, encoding='utf-8', errors='replace') as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def toml_problems(root):
    src = os.path.join(root, 'src')
    reaches = {}

    def reaches_toml(path):
        if path not in reaches:
            reaches[path] = False  # an include cycle ends here
            for _, name in includes_of(path):
                target = resolve(root, path, name)
                if (target is None and name.startswith(TOML_LIBRARY)) or (target is not None and reaches_toml(target)):
                    reaches[path] = True
                    break
        return reaches[path]

    found = []
    for folder, _, files in os.walk(src):
        for file_name in sorted(files):
            if not file_name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file_name)
            relative = os.path.relpath(path, src)
            if in_toml_home(relative):
                continue
            for number, name in includes_of(path):
                target = resolve(root, path, name)
                if target is None:
                    if name.startswith(TOML_LIBRARY):
                        found.append(f'src/{relative}:{number}: includes {name}; only the TOML helpers may')
                    continue
                theirs = os.path.relpath(target, src)
                if not reaches_toml(target):
                    continue
                if file_name.endswith('.cpp') and theirs.startswith('support/toml_'):
                    continue
                found.append(f'src/{relative}:{number}: {name} brings in the TOML library')
    return found


def upward_names(rules):
    """(row, named row) where a row names one listed below it: the table is read as layers, the
    lowest first, so every arrow must point up the page."""
    seen = set()
    found = []
    for folder, allowed in rules.items():
        found.extend((folder, target) for target in sorted(allowed) if target in rules and target not in seen)
        seen.add(folder)
    return found


def module_of(relative):
    """A header and its source are one module: "git/git_runner" for both of their files."""
    return os.path.splitext(relative)[0]


def module_cycle(edges):
    """One ring of the module graph `edges` (module -> modules it includes), or None."""
    trail = cycle_in(edges)
    return trail[trail.index(trail[-1]):] if trail else None


def module_rings(edges):
    """One ring for each group of modules that reach each other, so that every ring is reported at
    once rather than the next one only after the first is broken."""
    order = {}
    lowest = {}
    stack = []
    on_stack = set()
    groups = []

    # Tarjan's strongly connected components, without recursion: a long include chain stays
    # within Python's stack.
    for start in sorted(edges):
        if start in order:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        order[start] = lowest[start] = len(order)
        stack.append(start)
        on_stack.add(start)
        while work:
            module, targets = work[-1]
            target = next(targets, None)
            if target is not None:
                if target not in order:
                    order[target] = lowest[target] = len(order)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges.get(target, ())))))
                elif target in on_stack:
                    lowest[module] = min(lowest[module], order[target])
                continue
            work.pop()
            if work:
                lowest[work[-1][0]] = min(lowest[work[-1][0]], lowest[module])
            if lowest[module] == order[module]:
                group = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.add(member)
                    if member == module:
                        break
                if len(group) > 1:
                    groups.append(group)
    rings = []
    for group in groups:
        inside = {module: edges.get(module, set()) & group for module in group}
        rings.append(module_cycle(inside))
    return sorted(rings)


def cycle_in(rules):
    state = {}

    def visit(folder, trail):
        state[folder] = 'open'
        for target in sorted(rules.get(folder, ())):
            if state.get(target) == 'open':
                return trail + [folder, target]
            if target not in state:
                found = visit(target, trail + [folder])
                if found:
                    return found
        state[folder] = 'done'
        return None

    for folder in sorted(rules):
        if folder not in state:
            found = visit(folder, [])
            if found:
                return found
    return None


def problems(root, table):
    root = os.path.abspath(root)
    rules = read_table(table)
    found = []
    if not rules:
        return [f'{table}: no rows']
    src = os.path.join(root, 'src')
    for folder, allowed in sorted(rules.items()):
        if not os.path.exists(os.path.join(src, folder)):
            found.append(f'row {folder}: no such folder or file in src/')
        for target in sorted(allowed - set(rules)):
            found.append(f'row {folder}: names {target}, which has no row')
    cycle = cycle_in(rules)
    if cycle:
        found.append('the table has a cycle: ' + ' -> '.join(cycle))
    for folder, target in upward_names(rules):
        found.append(f'row {folder}: names {target}, a row below it')
    modules = {}
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src)
            mine = owner(relative, rules)
            if mine is None:
                found.append(f'src/{relative}: in no row of the table')
                continue
            with open(path, encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(root, path, match.group(1))
                    if target is None or not target.startswith(src + os.sep):
                        continue  # a package's or a generated header
                    target_relative = os.path.relpath(target, src)
                    if module_of(target_relative) != module_of(relative):
                        modules.setdefault(module_of(relative), set()).add(module_of(target_relative))
                    theirs = owner(target_relative, rules)
                    if theirs is not None and theirs != mine and theirs not in rules[mine]:
                        found.append(f'src/{relative}:{number}: {mine} includes {match.group(1)} ({theirs})')
    for ring in module_rings(modules):
        found.append('src/: files include each other in a ring: ' + ' -> '.join(ring) +
                     ' (move what they share into a file both include, or declare a name that is only named)')
    return found


TABLE = """| folder | may include | why |
|---|---|---|
| `support` | | |
| `git` | `support` | |
| `git/cli` | `git`, `support` | |
| `ipc` | `support` | |
| `settings` | `support` | |
"""

# Each case: the files of a small tree, then the text a reported problem must hold (None: clean).
FIXTURES = [
    ({'src/support/a.h': '', 'src/git/b.h': '#include "support/a.h"\n#include "a.h"\n'}, None),
    ({'src/git/b.h': '', 'src/ipc/c.h': '#include "git/b.h"\n'}, 'ipc includes git/b.h (git)'),
    ({'src/git/b.h': '', 'src/ipc/c.h': '#include "../git/b.h"\n'}, 'ipc includes ../git/b.h (git)'),
    ({'src/git/b.h': '', 'src/ipc/c.h': '#  include <git/b.h>\n'}, 'ipc includes git/b.h (git)'),
    ({'src/git/cli/d.h': '', 'src/git/b.h': '#include "cli/d.h"\n'}, 'git includes cli/d.h (git/cli)'),
    ({'src/git/b.h': '', 'src/git/cli/d.h': '#include "../b.h"\n#include "git/b.h"\n'}, None),
    ({'src/support/a.h': '#include <vector>\n#include "generated.h"\n'}, None),
    ({'src/watcher/w.h': ''}, 'src/watcher/w.h: in no row'),
    ({'src/git/b.h': '', 'src/ipc/c.h': '#include "git/missing.h"\n#include "b.h"\n'}, None),
    ({'src/support/a.h': '', 'src/ipc/c.h': '', 'src/git/b.h': ''}, 'row git/cli: no such folder'),
    # The TOML library: its helpers and the settings may include it, a reader's source file may
    # name a helper, and nothing else may reach it, however far down.
    ({'src/support/toml_x.h': '#include <toml++/toml.h>\n', 'src/settings/s.cpp': '#include "support/toml_x.h"\n',
      'src/git/r.cpp': '#include "support/toml_x.h"\n'}, None),
    ({'src/git/b.h': '#include <toml++/toml.h>\n'}, 'src/git/b.h:1: includes toml++/toml.h'),
    ({'src/support/toml_x.h': '#include <toml++/toml.h>\n', 'src/git/b.h': '#include "support/toml_x.h"\n'},
     'src/git/b.h:1: support/toml_x.h brings in the TOML library'),
    ({'src/support/toml_x.h': '#include <toml++/toml.h>\n', 'src/settings/s.h': '#include "support/toml_x.h"\n',
      'src/git/b.h': '', 'src/ipc/c.cpp': '#include "git/b.h"\n#include "settings/s.h"\n'},
     'src/ipc/c.cpp:2: settings/s.h brings in the TOML library'),
    # Modules (a header with its source) in a ring, in any folder: through their sources, through a
    # subfolder, or through headers alone. A header its own source includes is no ring.
    ({'src/git/b.h': '', 'src/git/b.cpp': '#include "e.h"\n', 'src/git/e.h': '', 'src/git/e.cpp': '#include "b.h"\n'},
     'src/: files include each other in a ring: git/b -> git/e -> git/b (move'),
    ({'src/git/b.h': '', 'src/git/b.cpp': '#include "cli/d.h"\n', 'src/git/cli/d.h': '',
      'src/git/cli/d.cpp': '#include "../b.h"\n'}, 'git/b -> git/cli/d -> git/b'),
    ({'src/git/b.h': '#include "e.h"\n', 'src/git/b.cpp': '#include "b.h"\n', 'src/git/e.h': ''}, None),
    ({'src/ipc/c.h': '', 'src/ipc/c.cpp': '#include "f.h"\n', 'src/ipc/f.h': '', 'src/ipc/f.cpp': '#include "c.h"\n'},
     'ipc/c -> ipc/f -> ipc/c'),
    ({'src/settings/s.h': '#include "t.h"\n', 'src/settings/t.h': '#include "u.h"\n',
      'src/settings/u.h': '#pragma once\n#include "s.h"\n'}, 'settings/s -> settings/t -> settings/u -> settings/s'),
    ({'src/support/a.h': '', 'src/support/a.cpp': '#include "ring/b.h"\n', 'src/support/ring/b.h': '',
      'src/support/ring/b.cpp': '#include "support/a.h"\n'}, 'support/a -> support/ring/b -> support/a'),
    # A chain that only comes back to its middle is a ring of the middle alone.
    ({'src/ipc/c.cpp': '#include "f.h"\n', 'src/ipc/f.h': '#include "g.h"\n', 'src/ipc/g.h': '',
      'src/ipc/g.cpp': '#include "f.h"\n'}, 'ring: ipc/f -> ipc/g -> ipc/f ('),
]

# Two rings in one tree, in different folders: both are reported at once.
TWO_RINGS = {
    'src/ipc/c.h': '', 'src/ipc/c.cpp': '#include "f.h"\n', 'src/ipc/f.h': '', 'src/ipc/f.cpp': '#include "c.h"\n',
    'src/settings/s.h': '#include "t.h"\n', 'src/settings/t.h': '#include "s.h"\n',
    'src/git/b.h': '', 'src/git/b.cpp': '#include "support/a.h"\n', 'src/support/a.h': '',
}

# A table whose rows are not in layer order: git names git/cli, listed below it.
UPSIDE_DOWN = """| folder | may include | why |
|---|---|---|
| `support` | | |
| `git` | `git/cli`, `support` | |
| `git/cli` | `support` | |
"""


def write_tree(root, files, folders):
    """The fixture table and `files` under root, with `folders` of src/ made; the table's path."""
    table = os.path.join(root, 'rules.md')
    with open(table, 'w', encoding='utf-8') as out:
        out.write(TABLE)
    for folder in folders:
        os.makedirs(os.path.join(root, 'src', folder), exist_ok=True)
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
        with open(os.path.join(root, name), 'w', encoding='utf-8') as out:
            out.write(text)
    return table


def check_fixtures():
    failures = 0
    all_folders = ('support', 'git', 'git/cli', 'ipc', 'settings')
    for files, expected in FIXTURES:
        with tempfile.TemporaryDirectory() as root:
            folders = all_folders if expected is None or 'no such folder' not in expected else ()
            table = write_tree(root, files, folders)
            reported = problems(root, table) + toml_problems(root)
            ok = not reported if expected is None else any(expected in line for line in reported)
            if not ok:
                failures += 1
                print(f'files {sorted(files)}: expected {expected!r}, reported {reported}')
    with tempfile.TemporaryDirectory() as root:
        table = write_tree(root, TWO_RINGS, all_folders)
        rings = [line.split('in a ring: ')[1].split(' (')[0] for line in problems(root, table) if 'in a ring' in line]
        if rings != ['ipc/c -> ipc/f -> ipc/c', 'settings/s -> settings/t -> settings/s']:
            failures += 1
            print(f'two rings: reported {rings}')
    with tempfile.TemporaryDirectory() as root:
        table = os.path.join(root, 'rules.md')
        with open(table, 'w', encoding='utf-8') as out:
            out.write(UPSIDE_DOWN)
        for folder in ('support', 'git', 'git/cli'):
            os.makedirs(os.path.join(root, 'src', folder))
        reported = problems(root, table)
        if not any('row git: names git/cli, a row below it' in line for line in reported):
            failures += 1
            print(f'a row naming one below it: reported {reported}')
    cyclic = {'a': {'b'}, 'b': {'c'}, 'c': {'a'}}
    if cycle_in(cyclic) is None or cycle_in({'a': {'b'}, 'b': set()}) is not None:
        failures += 1
        print('cycle detection is wrong')
    return failures


def main():
    if sys.argv[1:] == ['--fixtures']:
        return 1 if check_fixtures() else 0
    root = sys.argv[1]
    found = problems(root, os.path.join(root, 'docs', 'include-rules.md')) + toml_problems(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
