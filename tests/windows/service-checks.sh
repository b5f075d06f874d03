# Checks on the real OrvelServerService.exe under Wine's Service Control
# Manager, shared by its system tests. Sourced after wine-test.sh, with
# $work the service's directory inside the prefix.

failures=0
expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] && echo "all checks passed"
  exit $((failures > 0))
}

run_program() {  # sets code, out, err
  out=$(timeout 60 wine "$work/OrvelServerService.exe" "$@" 2>"$work/err")
  code=$?
  err=$(tr -d '\r' <"$work/err")
  out=$(printf '%s' "$out" | tr -d '\r')
}

state() { timeout 20 wine sc query OrvelTCPServer 2>/dev/null | tr -d '\r' | sed -n 's/.*STATE *: *[0-9]* *//p'; }

# net start may report success for a start that failed: the state decides.
wait_for_state() {  # wait_for_state STATE SECONDS
  local i
  for ((i = 0; i < $2 * 4; i++)); do
    [ "$(state)" = "$1" ] && return 0
    sleep 0.25
  done
  return 1
}

send() {  # send PORT BYTES...: one chunk per argument, apart in time
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  shift
  for chunk in "$@"; do
    printf "$chunk" >&3
    sleep 0.4
  done
  exec 3>&-
}

# The error entries that services wrote to the event log since the
# session started, as Wine prints them: L"text".
event_log() { grep -o 'err:eventlog:ReportEventW .*' "$WINEPREFIX/eventlog.txt" 2>/dev/null | cut -d' ' -f2-; }

printout() { echo "$work/$(orvel_port_file "$1" mon)"; }  # printout PORT
event_log_file() { echo "$work/$(orvel_port_file "$1" log)"; }  # event_log_file PORT

# The characters of a file, or of printf's text, comparable in a message.
file_chars() { od -An -c "$1"; }
text_chars() { printf "$1" | od -An -c; }

# The name Windows programs know a file in the prefix's drive C by.
windows_path() { local path=${1#"$WINEPREFIX"/drive_c/}; echo "C:\\${path//\//\\}"; }
