#!/usr/bin/env bash
# Makes the large repositories the benchmarks run on, under the folder given:
#   worktree/  one commit of 100,000 files, then 1% modified, 0.5% deleted and 1,000 untracked; main
#              tracks a remote-tracking branch of "origin" at the same commit
#   history/   50,000 commits on main, every 50th a merge of a five-commit side branch, and 1,000
#              references along it: 500 branches and 500 tags (half of them annotated), half of
#              them packed; each branch tracks a remote-tracking branch of "origin" 40 commits behind it
#   submodules/ a superproject with 100 submodules, each checked out from library.git beside it
#   signed/    50 commits signed with an SSH key made for it, listed in its allowed-signers file (which
#              the bench names in a global configuration of its own: a repository's own is not trusted)
#   project-history/  80,000 commits shaped like a project's (project-history.awk): topic branches
#              forked from main and merged back, a maintenance branch merged forward, back-merges,
#              octopus merges, rebased commits, unmerged topics and tags; no commit-graph file
#   project-history-graph/  the same history with a commit-graph file
#   branches-N/  for N of 100, 1,000 and 5,000: N branches along 2,000 commits, no upstreams
#   branches-N-upstreams/  the same, the first 1,000 (at most) tracking a branch of "origin" that
#              is 3 commits ahead of them or 5 behind; all references packed
# and, only with --scale, for the cases of scale (several GB; minutes to make):
#   scale-history/   1,000,000 commits in one line on main
#   scale-worktree/  one commit of 1,000,000 files, then 1,000 of them modified
# Both are written with git fast-import. A finished repository is kept as it is; one left half-made
# by an interrupted run is made again.
set -euo pipefail

out=${1:?usage: make-repos.sh <folder> [--scale]}
scale=${2:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Nothing of the machine's or the user's configuration, and fixed identities.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.com
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.com
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE

ready=pelmor-bench-ready  # kept in .git, so it is no file of the work tree

make_worktree() {
  local repo=$out/worktree
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo"
  git init --quiet --initial-branch=main "$repo"
  awk -v files=100000 'BEGIN {
    message = "100000 files\n"
    printf "commit refs/heads/main\ncommitter Bench <bench@example.com> 1700000000 +0000\n"
    printf "data %d\n%s", length(message), message
    for (i = 0; i < files; i++) {
      content = sprintf("file %d\nsecond line of file %d\n", i, i)
      printf "M 100644 inline d%03d/f%05d.txt\ndata %d\n%s\n", i % 1000, i, length(content), content
    }
  }' | git -C "$repo" fast-import --quiet
  git -C "$repo" reset --quiet --hard
  local i name
  for ((i = 1; i < 100000; i += 100)); do  # 1,000 modified
    printf -v name 'd%03d/f%05d.txt' $((i % 1000)) "$i"
    printf 'changed\n' >>"$repo/$name"
  done
  for ((i = 3; i < 100000; i += 200)); do  # 500 deleted
    printf -v name 'd%03d/f%05d.txt' $((i % 1000)) "$i"
    rm "$repo/$name"
  done
  for ((i = 0; i < 1000; i++)); do  # 1,000 untracked
    printf -v name 'd%03d/new%04d.txt' $((i % 1000)) "$i"
    printf 'untracked %d\n' "$i" >"$repo/$name"
  done
  touch "$repo/.git/$ready"
}

make_history() {
  local repo=$out/history
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo"
  git init --quiet --initial-branch=main "$repo"
  # In each block of 50: commits 1-44 on main, 45-49 on a side branch forked from main, and the
  # 50th merges the side branch into main, carrying its files.
  awk -v commits=50000 '
    function commit(branch, i, message) {
      printf "commit refs/heads/%s\nmark :%d\n", branch, i
      printf "committer Bench <bench@example.com> %d +0000\n", 1600000000 + i * 60
      printf "data %d\n%s\n", length(message) + 1, message
    }
    function file(path, content) {
      printf "M 100644 inline %s\ndata %d\n%s\n", path, length(content), content
    }
    BEGIN {
      main_tip = 0
      for (i = 1; i <= commits; i++) {
        step = i % 50
        if (step >= 45) {
          commit("side", i, "side change " i)
          if (step == 45) printf "from :%d\n", main_tip
          side[step] = "side " i "\n"
          file(sprintf("side/s%d.txt", step), side[step])
          side_tip = i
        } else if (step == 0) {
          commit("main", i, "Merge side branch " (i / 50))
          printf "from :%d\nmerge :%d\n", main_tip, side_tip
          for (s = 45; s <= 49; s++) file(sprintf("side/s%d.txt", s), side[s])
          main_tip = i
        } else {
          commit("main", i, "change " i)
          if (main_tip > 0) printf "from :%d\n", main_tip
          file(sprintf("src/f%03d.txt", i % 500), "line " i "\n")
          main_tip = i
        }
      }
    }' | git -C "$repo" fast-import --quiet
  git -C "$repo" branch --quiet --delete --force side
  git -C "$repo" reset --quiet --hard
  touch "$repo/.git/$ready"
}

# The references of the history, kept apart from the commits so that a history made before they
# were added gets them too.
make_history_refs() {
  local repo=$out/history
  [ -f "$repo/.git/pelmor-bench-refs-ready" ] && return
  echo "make-repos: references of $repo" >&2
  git -C "$repo" for-each-ref --format='delete %(refname)' refs/heads/bench refs/tags/bench |
    git -C "$repo" update-ref --stdin
  # One reference every 40 first-parent commits from the tip; every other tag annotated. Half of
  # each kind is packed, the other half loose.
  git -C "$repo" rev-list --first-parent main | awk 'NR % 40 == 1 && n < 1000 { print; n++ }' >"$repo/.git/bench-ref-ids"
  awk 'NR <= 250 { printf "create refs/heads/bench/b%04d %s\n", NR, $1 }
       NR > 500 && NR % 2 == 0 { printf "create refs/tags/bench/t%04d %s\n", NR, $1 }' "$repo/.git/bench-ref-ids" |
    git -C "$repo" update-ref --stdin
  git -C "$repo" pack-refs --all
  awk 'NR > 250 && NR <= 500 { printf "create refs/heads/bench/b%04d %s\n", NR, $1 }' "$repo/.git/bench-ref-ids" |
    git -C "$repo" update-ref --stdin
  # fast-import writes the tag objects of all annotated tags in one run.
  awk 'NR > 500 && NR % 2 == 1 {
         message = "annotated " NR
         printf "tag bench/a%04d\nfrom %s\ntagger Bench <bench@example.com> 1700000000 +0000\n", NR, $1
         printf "data %d\n%s\n", length(message), message
       }' "$repo/.git/bench-ref-ids" | git -C "$repo" fast-import --quiet
  rm "$repo/.git/bench-ref-ids"
  touch "$repo/.git/pelmor-bench-refs-ready"
}

# An upstream for each branch of the history: origin's remote-tracking branch of the same name, 40
# first-parent commits behind, so that each branch is 40 commits ahead of it.
make_history_upstreams() {
  local repo=$out/history
  [ -f "$repo/.git/pelmor-bench-upstreams-ready" ] && return
  echo "make-repos: upstreams of $repo" >&2
  git -C "$repo" remote remove origin 2>/dev/null || true
  git -C "$repo" remote add origin /nonexistent/origin.git
  git -C "$repo" for-each-ref --format='%(refname:lstrip=2)' refs/heads/bench |
    awk '{ printf "update refs/remotes/origin/%s %s~40\n", $1, $1 }' | git -C "$repo" update-ref --stdin
  git -C "$repo" for-each-ref --format='%(refname:lstrip=2)' refs/heads/bench |
    awk '{ printf "[branch \"%s\"]\n\tremote = origin\n\tmerge = refs/heads/%s\n", $1, $1 }' >>"$repo/.git/config"
  touch "$repo/.git/pelmor-bench-upstreams-ready"
}

# The worktree's main tracks origin/main (the one commit), so that the pull analysis counts.
make_worktree_upstream() {
  local repo=$out/worktree
  [ -f "$repo/.git/pelmor-bench-upstream-ready" ] && return
  echo "make-repos: upstream of $repo" >&2
  git -C "$repo" remote remove origin 2>/dev/null || true
  git -C "$repo" remote add origin /nonexistent/origin.git
  git -C "$repo" update-ref refs/remotes/origin/main refs/heads/main
  git -C "$repo" config branch.main.remote origin
  git -C "$repo" config branch.main.merge refs/heads/main
  touch "$repo/.git/pelmor-bench-upstream-ready"
}

make_submodules() {
  local repo=$out/submodules library=$out/submodules-library.git
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo" "$library"
  git init --quiet --bare --initial-branch=main "$library"
  local seed
  seed=$(mktemp -d)
  git init --quiet --initial-branch=main "$seed"
  printf 'library\n' >"$seed/lib.txt"
  git -C "$seed" add lib.txt
  git -C "$seed" commit --quiet -m library
  git -C "$seed" push --quiet "$library" main
  rm -rf "$seed"
  git init --quiet --initial-branch=main "$repo"
  local i
  for ((i = 0; i < 100; i++)); do
    # The file transport is refused to submodules unless allowed: allowed here, for these runs only.
    git -C "$repo" -c protocol.file.allow=always submodule add --quiet "$library" "$(printf 'modules/m%03d' "$i")"
  done
  git -C "$repo" commit --quiet -m "100 submodules"
  touch "$repo/.git/$ready"
}

make_signed() {
  local repo=$out/signed
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo"
  git init --quiet --initial-branch=main "$repo"
  ssh-keygen -q -t ed25519 -N "" -C bench -f "$repo/.git/bench-key"
  printf 'bench@example.com %s\n' "$(cat "$repo/.git/bench-key.pub")" >"$repo/.git/allowed_signers"
  git -C "$repo" config gpg.format ssh
  git -C "$repo" config user.signingkey "$repo/.git/bench-key"
  git -C "$repo" config gpg.ssh.allowedSignersFile "$repo/.git/allowed_signers"
  local i
  for ((i = 0; i < 50; i++)); do
    printf 'commit %d\n' "$i" >"$repo/file.txt"
    git -C "$repo" add file.txt
    git -C "$repo" commit --quiet -S -m "signed $i"
  done
  touch "$repo/.git/$ready"
}

make_project_history() {
  local repo=$out/project-history graph=$out/project-history-graph
  if [ ! -f "$repo/.git/$ready" ]; then
    echo "make-repos: $repo" >&2
    rm -rf "$repo" "$graph"
    git init --quiet --initial-branch=main "$repo"
    # No commit-graph file, whatever git's defaults: this one is read commit by commit.
    git -C "$repo" config gc.writeCommitGraph false
    git -C "$repo" config fetch.writeCommitGraph false
    awk -v commits=80000 -f "$(dirname "$0")/project-history.awk" | git -C "$repo" fast-import --quiet
    git -C "$repo" reset --quiet --hard
    touch "$repo/.git/$ready"
  fi
  if [ ! -f "$graph/.git/$ready" ]; then
    echo "make-repos: $graph" >&2
    rm -rf "$graph"
    cp -a "$repo" "$graph"
    rm "$graph/.git/$ready"
    git -C "$graph" config --unset gc.writeCommitGraph
    git -C "$graph" config --unset fetch.writeCommitGraph
    git -C "$graph" commit-graph write --reachable
    touch "$graph/.git/$ready"
  fi
}

# The branch lists, plain and with upstreams, at three sizes.
make_branch_lists() {
  local count plain tracked i
  for count in 100 1000 5000; do
    plain=$out/branches-$count tracked=$out/branches-$count-upstreams
    if [ ! -f "$plain/.git/$ready" ]; then
      echo "make-repos: $plain" >&2
      rm -rf "$plain"
      git init --quiet --initial-branch=main "$plain"
      awk 'BEGIN {
        for (i = 1; i <= 2000; i++) {
          printf "commit refs/heads/main\ncommitter Bench <bench@example.com> %d +0000\n", 1600000000 + i * 60
          printf "data %d\nchange %d\nM 100644 inline f%03d.txt\ndata %d\nline %d\n\n", length("change " i) + 1, i,
            i % 100, length("line " i) + 1, i
        }
      }' | git -C "$plain" fast-import --quiet
      git -C "$plain" reset --quiet --hard
      awk -v count="$count" 'BEGIN { for (i = 0; i < count; i++) printf "create refs/heads/b%04d main~%d\n", i, 8 + i % 1000 }' |
        git -C "$plain" update-ref --stdin
      git -C "$plain" pack-refs --all
      touch "$plain/.git/$ready"
    fi
    if [ ! -f "$tracked/.git/$ready" ]; then
      echo "make-repos: $tracked" >&2
      rm -rf "$tracked"
      cp -a "$plain" "$tracked"
      rm "$tracked/.git/$ready"
      git -C "$tracked" remote add origin /nonexistent/origin.git
      # Even branches 3 behind their upstream, odd ones 5 ahead.
      awk -v count="$count" 'BEGIN {
        for (i = 0; i < count && i < 1000; i++)
          printf "create refs/remotes/origin/b%04d main~%d\n", i, 8 + i % 1000 + (i % 2 ? 5 : -3)
      }' | git -C "$tracked" update-ref --stdin
      awk -v count="$count" 'BEGIN {
        for (i = 0; i < count && i < 1000; i++)
          printf "[branch \"b%04d\"]\n\tremote = origin\n\tmerge = refs/heads/b%04d\n", i, i
      }' >>"$tracked/.git/config"
      git -C "$tracked" pack-refs --all
      touch "$tracked/.git/$ready"
    fi
  done
}

# Every commit changes one of 1,000 files in ten folders, so that each tree fast-import writes is
# small and the history is its commits.
make_scale_history() {
  local repo=$out/scale-history
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo"
  git init --quiet --initial-branch=main "$repo"
  awk -v commits=1000000 'BEGIN {
    for (i = 1; i <= commits; i++) {
      message = "change " i
      printf "commit refs/heads/main\nmark :%d\n", i
      printf "committer Bench <bench@example.com> %d +0000\n", 1000000000 + i * 60
      printf "data %d\n%s\n", length(message), message
      if (i > 1) printf "from :%d\n", i - 1
      content = "line " i "\n"
      printf "M 100644 inline d%d/f%03d.txt\ndata %d\n%s\n", i % 10, (i / 10) % 100, length(content), content
    }
  }' | git -C "$repo" fast-import --quiet
  git -C "$repo" reset --quiet --hard
  touch "$repo/.git/$ready"
}

make_scale_worktree() {
  local repo=$out/scale-worktree
  [ -f "$repo/.git/$ready" ] && return
  echo "make-repos: $repo" >&2
  rm -rf "$repo"
  git init --quiet --initial-branch=main "$repo"
  awk -v files=1000000 'BEGIN {
    message = "1000000 files\n"
    printf "commit refs/heads/main\ncommitter Bench <bench@example.com> 1700000000 +0000\n"
    printf "data %d\n%s", length(message), message
    for (i = 0; i < files; i++) {
      content = sprintf("file %d\n", i)
      printf "M 100644 inline d%03d/f%06d.txt\ndata %d\n%s\n", i % 1000, i, length(content), content
    }
  }' | git -C "$repo" fast-import --quiet
  git -C "$repo" reset --quiet --hard
  local n i name
  for ((n = 0; n < 1000; n++)); do  # 1,000 modified, spread over the folders
    i=$((n * 999 + 1))
    printf -v name 'd%03d/f%06d.txt' $((i % 1000)) "$i"
    printf 'changed\n' >>"$repo/$name"
  done
  touch "$repo/.git/$ready"
}

if [ "$scale" = --scale ]; then
  make_scale_history
  make_scale_worktree
fi
make_worktree
make_worktree_upstream
make_history
make_history_refs
make_history_upstreams
make_submodules
make_signed
make_project_history
make_branch_lists
