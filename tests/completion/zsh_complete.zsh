# zsh -f zsh_complete.zsh SCRIPT LINE: the matches zsh's completion offers for the last word of
# LINE, one a line, with SCRIPT as the completion of qelm-edit. An interactive zsh in a
# pseudo-terminal (zpty) is given LINE and a Tab; compadd, wrapped, prints what it would add.
zmodload zsh/zpty
script=$1 line=$2
dir=$(mktemp -d)
cp -- $script $dir/_qelm-edit

zpty shell zsh -f -i
zpty -w shell "PS1=''; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' insert-tab false"
# A line end behind the line typed, each match the completion adds with the prefix that compadd
# puts before it (-p, -P), a line that says the completion is over, and the end of the shell.
zpty -w shell '
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a qelm_hits qelm_p qelm_P
  zparseopts -E -a qelm_ignored p:=qelm_p P:=qelm_P
  builtin compadd -A qelm_hits "$@"
  local hit
  for hit in $qelm_hits; do print -r -- "MATCH:${qelm_P[2]}${qelm_p[2]}$hit"; done
  builtin compadd "$@"
}
qelm_start() { print }
qelm_done() { print -r -- "COMPLETION-""OVER"; exit }
compprefuncs=(qelm_start)
comppostfuncs=(qelm_done)'
zpty -w -n shell "$line"$'\t'
output=
zpty -r -m shell output '*COMPLETION-OVER*' || true
zpty -d shell
rm -rf $dir
[[ -n $QELM_DEBUG ]] && print -r -- "$output"
for l in ${(f)output}; do
  l=${l%$'\r'}
  [[ $l == MATCH:* ]] && print -r -- ${l#MATCH:}
done
return 0
