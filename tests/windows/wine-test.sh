# Sourced by the tests that run the Windows programs under Wine, in the
# WINEPREFIX of the calling test run, whose wineserver is kept alive
# meanwhile. Skips (77) where there is no such prefix.
[ -n "${WINEPREFIX:-}" ] || { echo "SKIP: WINEPREFIX is not set"; exit 77; }
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
export WINEDEBUG=-all
# Programs get no display, so that a message box of theirs fails at once
# instead of waiting for a click; a test program of windows (its test sets
# ORVEL_WINE_WINDOWS=1) is run with DISPLAY=$windows_display, the session's.
unset DISPLAY
windows_display=
[ -z "${ORVEL_WINE_WINDOWS:-}" ] || windows_display=${ORVEL_WINE_DISPLAY:-}

# The first of count ports for the service, at random below the ephemeral
# range: a port that an outgoing connection of another test holds, or left
# in TIME_WAIT, cannot be listened on. A run of which no port has a socket
# now is preferred, when one is found in a few tries.
service_ports() {  # count
  local ephemeral first hex try port
  local -A used=()
  ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  for hex in $(awk 'FNR > 1 { print substr($2, length($2) - 3) }' /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
    used[$((16#$hex))]=1
  done
  for ((try = 0; try < 20; try++)); do
    first=$((10000 + RANDOM % (ephemeral - 10000 - $1)))
    for ((port = first; port < first + $1; port++)); do [ -z "${used[$port]:-}" ] || continue 2; done
    break
  done
  echo "$first"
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
