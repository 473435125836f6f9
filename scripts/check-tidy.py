#!/usr/bin/env python3
"""clang-tidy's checks of .clang-tidy over the program's build units (src/ only), part of the lint
suite (scripts/run-tests.sh runs it over the test build once that is built). Needs clang-tidy-19
(Debian; scripts/install-deps.sh installs it).

A whole run costs about as much as compiling the program once more, so by default only the units
that may have changed since the commit named in .clang-tidy-clean are checked: every unit whose
sources or included headers (as the build recorded them) differ from that commit, or are not
committed; an edit of .clang-tidy checks every unit. That commit is one at which a whole run was
clean; `--all` checks every unit, and `--all --record` writes the current commit there once a whole
run is clean. A clone without that commit in its history (a shallow one) checks in its place the
units that differ from the newest commit's parent, or, without that parent either, from the newest
commit: a whole run there would take longer than the rest of the suite.

    scripts/check-tidy.py <configured and built build folder> [--all [--record]]
"""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIDY = "clang-tidy-19"
BASE_FILE = os.path.join(TOP, ".clang-tidy-clean")


def git(*arguments):
    return subprocess.run(["git", "-C", TOP, *arguments], capture_output=True, text=True)


def in_history(commit):
    return bool(commit) and git("cat-file", "-e", commit + "^{commit}").returncode == 0


def changed_files(base):
    """Absolute paths that differ from `base`, or are not committed."""
    listed = git("diff", "--name-only", "-z", base, "--").stdout.split("\0")
    untracked = git("ls-files", "-z", "--others", "--exclude-standard").stdout.split("\0")
    return {os.path.join(TOP, name) for name in listed + untracked if name}


def object_of(entry):
    words = shlex.split(entry["command"])
    return words[words.index("-o") + 1] if "-o" in words else None


def recorded_dependencies(build):
    """Each object's inputs as ninja recorded them at its last build, as absolute paths."""
    listing = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
    dependencies, current = {}, None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = dependencies.setdefault(line.split(":", 1)[0], set())
        elif current is not None:
            current.add(os.path.normpath(os.path.join(build, line.strip())))
    return dependencies


def program_units(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    source_root = os.path.join(TOP, "src") + os.sep
    generated_root = os.path.join(build, "src") + os.sep
    return [e for e in entries if e["file"].startswith(source_root) or e["file"].startswith(generated_root)]


def main():
    arguments = sys.argv[1:]
    if not arguments or arguments[0].startswith("-"):
        sys.exit(__doc__)
    build = os.path.realpath(arguments[0])
    everything = "--all" in arguments
    units = program_units(build)
    if not everything:
        base = open(BASE_FILE, encoding="utf-8").read().strip() if os.path.exists(BASE_FILE) else ""
        if not in_history(base):
            fallback = "HEAD^" if in_history("HEAD^") else "HEAD"
            print(f"check-tidy: the clean commit {base or '(none recorded)'} is not in this clone's history;"
                  f" checking only the units that differ from {fallback}", flush=True)
            base = fallback
        changed = changed_files(base)
        if os.path.join(TOP, ".clang-tidy") not in changed:
            dependencies = recorded_dependencies(build)
            units = [u for u in units if (dependencies.get(object_of(u)) or {u["file"]}) & changed]
    print(f"check-tidy: {len(units)} build units", flush=True)

    def check(unit):
        result = subprocess.run(
            # The compiler's own warnings are the build's to judge (g++'s, with -Werror): under
            # clang, libstdc++ 12's stable_sort calls a function it deprecates, which -Werror would
            # make an error in every unit that sorts.
            [TIDY, "-p", build, "--quiet", "--extra-arg=-Wno-unknown-warning-option",
             "--extra-arg=-Wno-ignored-gch", "--extra-arg=-Wno-error", unit["file"]],
            capture_output=True, text=True, cwd=TOP)
        return unit["file"], result

    failed = False
    jobs = int(os.environ.get("JOBS") or len(os.sched_getaffinity(0)))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, result in pool.map(check, units):
            if result.returncode != 0:
                failed = True
                print(f"== {os.path.relpath(name, TOP)}\n{result.stdout}{result.stderr}", flush=True)
    if failed:
        sys.exit(1)
    if everything and "--record" in arguments:
        with open(BASE_FILE, "w", encoding="utf-8") as file:
            file.write(git("rev-parse", "HEAD").stdout)


if __name__ == "__main__":
    main()
