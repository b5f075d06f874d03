# The Wine layer of the test scripts' library, sourced by the tests that run
# the Windows programs under Wine, in the WINEPREFIX of the calling test run,
# whose wineserver is kept alive meanwhile. Skips (77) where there is no such
# prefix.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/test-common.sh"
[ -n "${WINEPREFIX:-}" ] || skip "WINEPREFIX is not set"
command -v wine >/dev/null || skip "wine is not installed"
export WINEDEBUG=-all
# Programs get no display, so that a message box of theirs fails at once
# instead of waiting for a click; a test program of windows (its test sets
# ORVEL_WINE_WINDOWS=1) is run with DISPLAY=$windows_display, the session's.
unset DISPLAY
windows_display=
[ -z "${ORVEL_WINE_WINDOWS:-}" ] || windows_display=${ORVEL_WINE_DISPLAY:-}

# The first of COUNT free ports for the service; fails the test when there
# is no such run.
service_ports() {  # count
  orvel_free_ports "$1" || fail "no $1 free ports in a row"
}

# Stops the service and removes its registration; $work holds the program.
# Until the service's process has ended the removal fails with 1072 (marked
# for deletion); it is done once the name is unknown (1060).
remove_service() {
  timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
  local i
  for ((i = 0; i < 60; i++)); do
    timeout 60 wine "$work/OrvelServerService.exe" /UNINSTALL /SILENT >/dev/null 2>"$work/err"
    grep -q "Code: 1060\." "$work/err" && break
    sleep 0.5
  done
}
