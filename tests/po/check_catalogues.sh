#!/usr/bin/env bash
# The message catalogues are in step with the code: the template po/qelm-edit.pot is what the
# code marks for translation today, and every po/*.po translates every text of it, with nothing
# fuzzy and nothing left over from texts the code no longer has.
set -uo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

tools/po-template >"$work/now.pot"
if ! diff -u po/qelm-edit.pot "$work/now.pot" >"$work/template.diff"; then
  echo "po/qelm-edit.pot is out of date with the code; run tools/update-po and translate:"
  head -n 40 "$work/template.diff"
  status=1
fi
for po in po/*.po; do
  msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$work/merged.po" "$po" "$work/now.pot"
  for kind in untranslated only-fuzzy only-obsolete; do
    msgattrib --$kind --no-wrap "$work/merged.po" -o "$work/$kind.po"
    if grep -q '^#\?~\? *msgid "[^"]' "$work/$kind.po" 2>/dev/null; then
      echo "$po: texts ${kind#only-}:"
      grep '^#\?~\? *msgid' "$work/$kind.po" | grep -v 'msgid ""$' | head -n 20
      status=1
    fi
  done
  if ! msgfmt --check --statistics -o /dev/null "$po"; then
    status=1
  fi
done
exit $status
