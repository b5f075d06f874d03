# Sourced by every test and benchmark script: skipping and failing, free
# ports, the service's configuration and file names, and starting, waiting
# on and stopping a service under test. Functions only; nothing runs here.

# Ends the test as skipped, with the reason: ctest counts exit code 77 as a
# skip (SKIP_RETURN_CODE).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The ports that a socket of this host uses now, in any state, one a line.
orvel_used_ports() {
  local hex
  for hex in $(awk 'FNR > 1 { print substr($2, length($2) - 3) }' /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
    echo $((16#$hex))
  done
}

# Prints the first of COUNT ports in a row, between LOW and HIGH, that no
# socket uses now; fails when there is no such run. HIGH defaults to just
# below the kernel's range for outgoing connections: a port that an outgoing
# connection holds, or left in TIME_WAIT, cannot be listened on. A few random
# tries come first, so that tests running at once seldom pick the same ports;
# then the range is searched from LOW.
orvel_free_ports() {  # count [low [high]]
  local count=$1 low=${2:-10000} high=${3:-} first port try span
  local -A used=()
  if [ -z "$high" ]; then
    high=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    high=$((high - 1))
  fi
  span=$((high - low + 2 - count))
  [ "$span" -gt 0 ] || return 1
  for port in $(orvel_used_ports); do used[$port]=1; done
  for ((try = 0; try < 20; try++)); do
    first=$((low + (RANDOM * 32768 + RANDOM) % span))
    for ((port = first; port < first + count; port++)); do [ -z "${used[$port]:-}" ] || continue 2; done
    echo "$first"
    return 0
  done
  first=$low
  for ((port = low; port <= high; port++)); do
    if [ -n "${used[$port]:-}" ]; then
      first=$((port + 1))
    elif ((port - first + 1 == count)); then
      echo "$first"
      return 0
    fi
  done
  return 1
}

# How many of COUNT ports from FIRST have a listening socket.
orvel_listening_ports() {  # first [count]
  awk -v first="$1" -v last=$(($1 + ${2:-1} - 1)) '
    FNR > 1 && $4 == "0A" {
      port = 0
      hex = toupper(substr($2, length($2) - 3))
      for (i = 1; i <= 4; i++) port = port * 16 + index("0123456789ABCDEF", substr(hex, i, 1)) - 1
      if (port >= first && port <= last && !seen[port]++) n++
    }
    END { print n + 0 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Waits until all COUNT ports from FIRST listen, up to SECONDS (default 20);
# gives up at once when process PID has ended. Looks at the host's sockets
# instead of connecting, so that the service records no connection of its own.
orvel_wait_listen() {  # first [count [seconds [pid]]]
  local first=$1 count=${2:-1} seconds=${3:-20} pid=${4:-} i
  for ((i = 0; i < seconds * 10; i++)); do
    [ "$(orvel_listening_ports "$first" "$count")" -eq "$count" ] && return 0
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A port's file name as the service writes it: five digits, and the
# extension when one is given (06003, 06003.mon).
orvel_port_file() {  # port [extension]
  printf '%05d%s' "$1" "${2:+.$2}"
}

# Writes the service's configuration FILE: its [Communication] section with
# the given settings, in CR LF lines as on Windows (both systems read them).
orvel_write_ini() {  # file key=value...
  local file=$1 setting
  shift
  {
    printf '[Communication]\r\n'
    for setting in "$@"; do printf '%s\r\n' "$setting"; done
  } >"$file"
}

# Sets keys of an existing configuration FILE, each in place of its line
# (keeping that line's ending) or, when it has none, added at the end.
orvel_set_ini() {  # file key=value...
  local file=$1 setting key
  shift
  for setting in "$@"; do
    key=${setting%%=*}
    if grep -q "^$key=" "$file"; then
      sed -i "s|^$key=[^\r]*|$setting|" "$file"
    else
      printf '%s\r\n' "$setting" >>"$file"
    fi
  done
}

# Starts a service under test in the background (the command given, with
# its output in ORVEL_SERVICE_OUTPUT, default /dev/null) and waits until its
# ports listen; sets ORVEL_SERVICE_PID. Fails, with the service's output,
# when it ends or does not listen in 20 s.
ORVEL_SERVICE_PID=
orvel_start_service() {  # first count command...
  local first=$1 count=$2 output=${ORVEL_SERVICE_OUTPUT:-/dev/null}
  shift 2
  "$@" >"$output" 2>&1 &
  ORVEL_SERVICE_PID=$!
  orvel_wait_listen "$first" "$count" 20 "$ORVEL_SERVICE_PID" && return 0
  [ "$output" = /dev/null ] || cat "$output" >&2
  kill -0 "$ORVEL_SERVICE_PID" 2>/dev/null || fail "the service ended at start: $*"
  fail "the service does not listen on ports $first to $((first + count - 1)): $*"
}

# Stops the service under test as Ctrl+C does and returns its exit status.
orvel_stop_service() {  # [signal]
  local pid=$ORVEL_SERVICE_PID status=0
  [ -n "$pid" ] || return 0
  kill "-${1:-INT}" "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  ORVEL_SERVICE_PID=
  return "$status"
}

# For a script's cleanup: ends a service under test left running.
orvel_kill_service() {
  [ -z "$ORVEL_SERVICE_PID" ] || kill -KILL "$ORVEL_SERVICE_PID" 2>/dev/null || true
  ORVEL_SERVICE_PID=
}
