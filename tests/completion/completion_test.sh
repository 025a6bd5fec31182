#!/usr/bin/env bash
# The shells' completion of qelm-edit as a user meets it: the scripts the program writes for
# bash and zsh, asked what they offer after a command line, on the sample bank.
#
# usage: tests/completion/completion_test.sh PROGRAM BASH_SCRIPT [ZSH_SCRIPT]
# (zsh is left out when it is not installed.)
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bash_script=$2
zsh_script=${3:-}
repo=$(cd "$(dirname "$0")/../.." && pwd)
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$repo/examples" "$work/bank"
mkdir -p "$work/bank/quizzes" "$work/elsewhere"
touch "$work/bank/quizzes/lessons.gift" "$work/bank/quizzes/more.xml" "$work/elsewhere/only.gift"
cd "$work"
# The scripts call the program by the name the user typed.
mkdir bin
ln -s "$program" bin/qelm-edit
PATH=$work/bin:$PATH

# expect SHELL LINE WANT: what the shell offers for the last word of LINE (all of it, sorted,
# each once, on one line), LINE ending in a space for an empty word.
expect() {
  local shell=$1 line=$2 want=$3 got
  got=$("complete_$shell" "$line" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL ($shell) '$line': offered '$got', not '$want'" >&2
    failures=$((failures + 1))
  fi
}

complete_bash() {
  LC_ALL=C.UTF-8 bash --norc --noprofile -c '
    source "$1"
    # The words as bash splits them: at spaces, and around an "=".
    read -r -a split <<<"$2"
    [[ $2 == *" " ]] && split+=("")
    COMP_WORDS=()
    for w in "${split[@]}"; do
      if [[ $w == ?*=* ]]; then
        COMP_WORDS+=("${w%%=*}" "=")
        [[ -n ${w#*=} ]] && COMP_WORDS+=("${w#*=}")
      else
        COMP_WORDS+=("$w")
      fi
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$2
    COMP_POINT=${#2}
    _qelm_edit qelm-edit "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_script" "$1"
}

# The same cases for both shells: the program's options, the commands, each command's options,
# the values of --format and --by, topics by number and file (in the folder -C names) and files.
cases() {
  local s=$1
  # The sample bank's topics: numbers, names and files (a blank quoted as the shell inserts it).
  local topics='1 101.tem 102.tem 103.tem 104.tem 2 3 4 География История\ России Литература Физика'
  expect "$s" "qelm-edit " \
    "active check convert edit export help history import list restore results search summary undo"
  expect "$s" "qelm-edit -" "--help --version -C -h"
  expect "$s" "qelm-edit -C " "bank bin elsewhere"
  expect "$s" "qelm-edit re" "restore results"
  expect "$s" "qelm-edit help su" "summary"
  expect "$s" "qelm-edit list --" "--format --help"
  expect "$s" "qelm-edit import -" "--dry-run --duplicates --format --help --into"
  expect "$s" "qelm-edit list --format " "json table"
  expect "$s" "qelm-edit export --format " "gift text xml"
  expect "$s" "qelm-edit results --format c" "csv"
  expect "$s" "qelm-edit summary --by " "day person topic"
  expect "$s" "qelm-edit convert --from " "cp1251 koi8-r utf-8"
  expect "$s" "qelm-edit history --drop " "all"
  expect "$s" "qelm-edit -C bank history " "$topics"
  expect "$s" "qelm-edit summary --by day --format " "csv json table"
  expect "$s" "qelm-edit -C bank export " "$topics"
  expect "$s" "qelm-edit -C bank edit 10" "101.tem 102.tem 103.tem 104.tem"
  expect "$s" "qelm-edit -C bank import --into 3" "3"
  expect "$s" "qelm-edit -C bank restore --into " "$topics"
  expect "$s" "qelm-edit -C bank active Ф" "Физика"
  expect "$s" "qelm-edit -C bank search --all --color=never закон " "$topics"
  expect "$s" "qelm-edit search --a" "--all --answers"
  expect "$s" "qelm-edit -C bank import quizzes/" "quizzes/lessons.gift quizzes/more.xml"
  expect "$s" "qelm-edit -C elsewhere import " "only.gift"
  expect "$s" "qelm-edit -C elsewhere import --into 3 --dry-run " "only.gift"
  expect "$s" "qelm-edit export " ""
  expect "$s" "qelm-edit frobnicate " ""
}

cases bash
expect bash "qelm-edit list " ""
expect bash "qelm-edit -C bank edit 1 " ""
# bash splits --format=json at the '=': the value is offered all the same.
expect bash "qelm-edit list --format=j" "json"
expect bash "qelm-edit list --format=" "json table"
expect bash "qelm-edit -C elsewhere import --format=gift " "only.gift"
# After --, a word with a dash is an operand.
expect bash "qelm-edit -C bank export -- 4" "4"

if [ -n "$zsh_script" ] && command -v zsh >/dev/null; then
  complete_zsh() {
    zsh -f "$repo/tests/completion/zsh_complete.zsh" "$zsh_script" "$1"
  }
  cases zsh
  # Where no operand may stand, zsh offers the options.
  expect zsh "qelm-edit list " "--format --help"
  expect zsh "qelm-edit -C bank edit 1 " "--help"
else
  echo "completion_test: zsh is not installed, its completion left out"
fi

if [ "$failures" != 0 ]; then
  echo "completion_test: $failures failures" >&2
  exit 1
fi
echo "completion_test: all cases passed"
