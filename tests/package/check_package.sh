#!/usr/bin/env bash
# Builds the Debian package and checks it from the outside: its control fields, the files it
# holds, and the program as unpacked from it, started for real in a pseudo-terminal.
#
# usage: tests/package/check_package.sh     (BUILD=<folder> to use another build folder than
#                                            make package's build-run/)
# Needs the packages tools/packages.txt marks "package"; make package installs them as root.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$(pwd)
BUILD=${BUILD:-build-run}

fail() {
  echo "check_package: $*" >&2
  exit 1
}

make package RUN_BUILD="$BUILD"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$BUILD/qelm-edit_${version}_${arch}.deb"
[ -n "$version" ] || fail "no project version in $BUILD/CMakeCache.txt"
[ -f "$deb" ] || fail "no package $deb"
echo "== $deb"

# --- Control fields ---
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qelm-edit ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
case "$(field Section)" in education | utils) ;; *) fail "Section is '$(field Section)'" ;; esac
[ -n "$(field Description)" ] || fail "no Description"
# The dependencies are the ones dpkg-shlibdeps computed (the C and C++ run-time libraries), and
# the XML parser's library, which the program loads only when it reads XML.
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends: were the shared library dependencies computed?"
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | while read -r dep; do
  case "$dep" in libc6 | libgcc-s1 | libstdc++6 | libexpat1) ;; *) fail "unexpected dependency '$dep'" ;; esac
done
echo "$depends" | grep -q 'libc6 (>=' || fail "Depends lacks a versioned libc6: '$depends'"
echo "$depends" | grep -q 'libexpat1 (>=' || fail "Depends lacks libexpat1: '$depends'"

# --- Contents ---
listing=$(dpkg-deb -c "$deb")
echo "$listing"
paths=$(echo "$listing" | awk '{print $NF}')
has() { echo "$paths" | grep -qx -- "$1" || fail "the package lacks $1"; }
has ./usr/bin/qelm-edit
has ./usr/share/man/man1/qelm-edit.1.gz
has ./usr/share/man/ru/man1/qelm-edit.1.gz
has ./usr/share/doc/qelm-edit/README.md
has ./usr/share/bash-completion/completions/qelm-edit
has ./usr/share/zsh/vendor-completions/_qelm-edit
has ./usr/share/locale/ru/LC_MESSAGES/qelm-edit.mo
(cd examples && find . -type f | sed 's|^\./||') | while read -r f; do
  has "./usr/share/qelm-edit/examples/$f"
done
echo "$listing" | awk '$NF == "./usr/bin/qelm-edit" {print $1}' | grep -qx -- '-rwxr-xr-x' ||
  fail "/usr/bin/qelm-edit is not mode 755"
echo "$listing" | awk '{print $2}' | grep -vqx 'root/root' && fail "files not owned by root/root"
if apt-get --version >/dev/null 2>&1; then
  # Whether apt would install it with what the machine has (it installs nothing).
  apt-get install --simulate "$repo/$deb" >/dev/null ||
    fail "apt-get cannot install $deb"
fi

# --- The unpacked program ---
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
bin="$root/usr/bin/qelm-edit"
file "$bin" | grep -q ', stripped' || fail "the installed program is not stripped: $(file "$bin")"

out=$("$bin" --version) || fail "--version exits with $?"
[ "$out" = "qelm-edit $version" ] || fail "--version prints '$out'"

out=$("$bin" --help) || fail "--help exits with $?"
echo "$out" | grep -q '^usage: qelm-edit' || fail "--help prints no usage: '$out'"
echo "$out" | grep -q 'man qelm-edit' || fail "--help does not point to the manual: '$out'"

for bad in -x --nonsense extra; do
  status=0
  err=$("$bin" $bad 2>&1 >/dev/null) || status=$?
  [ "$status" = 2 ] || fail "'qelm-edit $bad' exits with $status, not 2"
  if ! echo "$err" | head -n 1 | grep -qF -- "'$bad'" || ! echo "$err" | grep -q '^usage: qelm-edit'; then
    fail "'qelm-edit $bad' prints '$err' on standard error"
  fi
done

# The shells' completion as installed: bash's completes a command's options (the script sourced
# as bash-completion sources it on the first Tab), zsh's is an autoloadable function file.
out=$(PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
  source "$1"
  COMP_WORDS=(qelm-edit list --f)
  COMP_CWORD=2
  _qelm_edit qelm-edit --f list
  printf "%s\n" "${COMPREPLY[@]}"' bash "$root/usr/share/bash-completion/completions/qelm-edit") ||
  fail "the bash completion fails: '$out'"
[ "$out" = --format ] || fail "the bash completion offers '$out' for 'qelm-edit list --f'"
head -n 1 "$root/usr/share/zsh/vendor-completions/_qelm-edit" | grep -qx '#compdef qelm-edit' ||
  fail "the zsh completion does not begin with #compdef qelm-edit"

# The XML parser's library is loaded when Moodle XML is first read: an import of a quiz file.
quiz="$root/quiz"
mkdir -p "$quiz/tems"
printf '%s\n' '<quiz><question type="shortanswer"><questiontext><text>Q?</text></questiontext>' \
  '<answer fraction="100"><text>A</text></answer></question></quiz>' >"$quiz/q.xml"
out=$("$bin" -C "$quiz" import q.xml 2>&1) || fail "an import of Moodle XML exits with $?: '$out'"
tail -n 1 "$quiz/tems/100.tem" 2>/dev/null | grep -q '^A;' ||
  fail "an import of Moodle XML made no topic of its question: '$out'"

# The unpacked program finds its Russian catalogue below share/locale beside it.
printf 'no header\r\n' >"$quiz/tems/200.tem"
out=$(LANGUAGE=ru LC_ALL=C.UTF-8 "$bin" -C "$quiz" check 2>&1) || true
echo "$out" | grep -q '^tems/200.tem:1: ошибка: ' ||
  fail "in a Russian locale check does not speak Russian: '$out'"

status=0
"$bin" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "without a terminal the program exits with $status, not 1"

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/qelm-edit.1.gz" 2>&1) ||
    fail "man cannot show the manual page"
  echo "$page" | grep -q 'EXIT STATUS' || fail "the manual page shows no EXIT STATUS"
  # The Russian page, as man shows it in a Russian locale, with none of groff's warnings.
  ru="$root/usr/share/man/ru/man1/qelm-edit.1.gz"
  page=$(LANGUAGE=ru LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$ru" 2>&1) ||
    fail "man cannot show the Russian manual page"
  echo "$page" | grep -q 'КОД ЗАВЕРШЕНИЯ' || fail "the Russian manual page shows no КОД ЗАВЕРШЕНИЯ"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$ru" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about the Russian manual page: $warnings"
  # man looks for it where it stands: a Russian locale (here -L ru, since the machine may have
  # no Russian locale generated) finds the Russian page, any other the English one.
  found=$(MANPATH="$root/usr/share/man" man -L ru -w qelm-edit 2>&1) || true
  [ "$found" = "$ru" ] || fail "man -L ru finds '$found', not the Russian manual page"
  found=$(MANPATH="$root/usr/share/man" LC_ALL=C.UTF-8 man -w qelm-edit 2>&1) || true
  [ "$found" = "$root/usr/share/man/man1/qelm-edit.1.gz" ] ||
    fail "man in the C locale finds '$found', not the English manual page"
fi

# A real start on the sample bank in an 80x25 pseudo-terminal: the main menu shows, Esc ends
# the program with status 0, Ctrl-C with 255.
work="$root/work"
cp -R "$root/usr/share/qelm-edit/examples" "$work"
status=0
(cd "$work" && python3 "$repo/tests/package/pty_run.py" "Выход" '\x1b' "$bin") || status=$?
[ "$status" = 0 ] || fail "the program in a terminal, ended with Esc, exits with $status"
status=0
(cd "$work" && python3 "$repo/tests/package/pty_run.py" "Выход" '\x03' "$bin") || status=$?
[ "$status" = 255 ] || fail "the program in a terminal, ended with Ctrl-C, exits with $status"

echo "check_package: all checks passed"
