#!/usr/bin/env bash
# The program loads no library at start but the C library (and its loader): the C++ run-time is
# linked in, and nothing the screens link may bring back the maths library or another, each of
# which keeps some hundreds of KiB resident in every session.
set -uo pipefail
readelf=$1
program=$2
needed=$("$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
unexpected=$(grep -v -x -e 'libc\.so\.[0-9]*' -e 'ld-linux.*\.so\.[0-9]*' <<<"$needed")
if [[ -z "$needed" || -n "$unexpected" ]]; then
  echo "$program needs libraries beyond the C library:"
  printf '%s\n' "$needed"
  exit 1
fi
