#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a folder it must not know:
#   src/ipc/            knows records and the shell interface only: nothing of src/git/, src/ai/ or
#                       src/commands/;
#   src/git/inprocess/  stands on the shared Git core: nothing of src/git/cli/ (what it hands on
#                       goes to the command-line backend it is given, through the backend
#                       interface of src/git/).
# Includes are matched by their path from src/ and by paths that climb out of the folder.
set -euo pipefail
cd "$1"
status=0
check() {
  local folder=$1 forbidden=$2
  local offenders
  offenders=$(grep -rnE "#\s*include\s*[<\"](\.\./)*(${forbidden})/" "$folder" 2>/dev/null || true)
  if [ -n "$offenders" ]; then
    echo "$folder includes what it must not know (${forbidden}):"
    echo "$offenders"
    status=1
  fi
}
check src/ipc 'git|ai|commands'
check src/git/inprocess 'git/cli|cli'
exit $status
