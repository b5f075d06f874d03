#!/usr/bin/env bash
# Runs a Windows program under Wine with the ANSI code page 1250, as on a
# Polish Windows. Wine takes each program's code pages from its Unix
# locale, so the program runs in pl_PL.UTF-8; where the system has not got
# that locale, it is made once into LOCALE_DIR with localedef. Skips (77)
# when it cannot be had. The program learns from ORVEL_POLISH_LOCALE that
# the code page was meant to be 1250.
# Usage: polish-locale.sh LOCALE_DIR PROGRAM.exe [ARGS...]
set -uo pipefail
source "$(dirname "$0")/../lib/test-common.sh"
locale_dir=$1
shift
locale_path=
if ! locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
  if [ ! -d "$locale_dir/pl_PL.UTF-8" ]; then
    command -v localedef >/dev/null || skip "no localedef (package locales) to make pl_PL.UTF-8"
    mkdir -p "$locale_dir"
    rm -rf "$locale_dir/.new"
    localedef -i pl_PL -f UTF-8 "$locale_dir/.new" >/dev/null 2>&1 ||
      skip "localedef could not make pl_PL.UTF-8"
    mv "$locale_dir/.new" "$locale_dir/pl_PL.UTF-8"
  fi
  locale_path=$locale_dir
fi
exec env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES ${locale_path:+LOCPATH="$locale_path"} LANG=pl_PL.UTF-8 \
  ORVEL_POLISH_LOCALE=1 wine "$@"
