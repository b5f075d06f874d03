#!/usr/bin/env bash
# The real OrvelServerService.exe under Wine's Service Control Manager over
# a range of 501 ports: the start-up's time and threads (printed, not
# judged), pause and continue with printouts still recorded, stop while
# paused, a restart over the connections the stop closed, a second copy
# refused, and a start that fails on a port another program holds, with its
# event log entry and the socket's error as the service's exit code. Runs
# in the WINEPREFIX of the calling test run, whose wineserver is kept alive
# meanwhile.
# Usage: service-states-under-wine.sh PROGRAM.exe PROBE.exe
set -uo pipefail
program=$1
probe=$2
source "$(dirname "$0")/../lib/wine-test.sh"
source "$(dirname "$0")/service-checks.sh"

work=$(mktemp -d "$WINEPREFIX/drive_c/orvel-states-XXXXXX")
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  remove_service
  rm -rf "$work"
}
trap cleanup EXIT
cp "$program" "$work/OrvelServerService.exe"
count=501
port=$(service_ports $count)
orvel_write_ini "$work/OrvelServerService.ini" "PortMin=$port" "PortMax=$((port + count - 1))"

run_probe() { timeout 60 wine "$probe" "$@" | tr -d '\r'; }

# Starts the service; prints RUNNING when every port listens then, else the
# state it ended in.
start_service() {
  local figures
  figures=$(run_probe start-timed OrvelTCPServer)
  case "$figures" in
    *running_ms=*) [ "$(listening_ports)" = $count ] && echo RUNNING || echo "RUNNING, $(listening_ports) ports listening" ;;
    *state=*) sed -n 's/^state=//p' <<<"$figures" ;;
    *) echo "$figures" ;;
  esac
}

# The sockets of a local port in a state of /proc/net/tcp (0A listening,
# 06 TIME_WAIT), Wine's sockets being the host's.
sockets_in_state() {  # sockets_in_state PORT STATE
  awk -v port="$(printf ':%04X' "$1")" -v state="$2" \
    'substr($2, length($2) - 4) == port && $4 == state { n++ } END { print n + 0 }' /proc/net/tcp
}

# WIN32_EXIT_CODE and SERVICE_EXIT_CODE of the service's last status.
exit_codes() {
  timeout 20 wine sc query OrvelTCPServer 2>/dev/null | tr -d '\r' |
    awk '$1 == "WIN32_EXIT_CODE" || $1 == "SERVICE_EXIT_CODE" { print $3 }' | paste -sd' '
}

listening_ports() { orvel_listening_ports "$port" "$count"; }  # of the service's range

timeout 60 wine "$work/OrvelServerService.exe" /INSTALL /SILENT || { echo "FAILED: the service did not install"; exit 1; }

echo "--- start-up of $count ports"
figures=$(run_probe start-timed OrvelTCPServer)
echo "$figures"
expect "ports listening after the start" $count "$(listening_ports)"

echo "--- pause and continue"
expect "state after a pause" PAUSED "$(run_probe control OrvelTCPServer pause)"
send $((port + 1)) 'paused'
sleep 0.5
expect "printout sent while paused" "$(text_chars 'paused\r\n')" "$(file_chars "$(printout $((port + 1)))")"
expect "state after continue" RUNNING "$(run_probe control OrvelTCPServer continue)"
send $((port + 1)) 'running'
sleep 0.5
expect "printout after continue" "$(text_chars 'paused\r\nrunning\r\n')" "$(file_chars "$(printout $((port + 1)))")"

echo "--- stop while paused"
expect "state after a second pause" PAUSED "$(run_probe control OrvelTCPServer pause)"
timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
wait_for_state STOPPED 30 || expect "state after a stop while paused" STOPPED "$(state)"

echo "--- restart over connections in TIME_WAIT"
expect "start before the restart" RUNNING "$(start_service)"
connections=()
for offset in 2 3; do
  exec {connection}<>"/dev/tcp/127.0.0.1/$((port + offset))"
  printf 'before' >&"$connection"
  connections+=("$connection")
done
sleep 0.5
timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
wait_for_state STOPPED 30 || expect "state after the stop" STOPPED "$(state)"
for connection in "${connections[@]}"; do exec {connection}>&-; done
sleep 0.2
echo "sockets in TIME_WAIT on port $((port + 2)): $(sockets_in_state $((port + 2)) 06)"
restarted=$(start_service)
expect "start over TIME_WAIT (last event: $(event_log | tail -n 1))" RUNNING "$restarted"
send $((port + 2)) 'after'
sleep 0.5
expect "printout after the restart" "$(text_chars 'before\r\nafter\r\n')" "$(file_chars "$(printout $((port + 2)))")"

in_use="OrvelTCPServer: Service failed on start: Could not bind socket. Address and port are already in use."
echo "--- a second copy while the service runs"
# The service holds its ports for exclusive use.
run_program -CONSOLE
expect "exit code of a second copy" 1 "$code"
expect "failure of a second copy" "$in_use" "$err"
timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
wait_for_state STOPPED 30 || expect "state after the last stop" STOPPED "$(state)"
expect "exit codes after a stop" "0 0" "$(exit_codes)"

echo "--- start with a port held by another program"
held=$((port + count / 2))
if command -v socat >/dev/null; then
  socat "TCP-LISTEN:$held" /dev/null &
  holder=$!
  for ((i = 0; i < 100 && $(sockets_in_state $held 0A) == 0; i++)); do sleep 0.05; done
  expect "state after a start on a held port" STOPPED "$(start_service)"
  expect "event log entry of the failed start" "L\"${in_use#OrvelTCPServer: }\"" "$(event_log | tail -n 1)"
  # The service's own error (1066), the socket's (WSAEADDRINUSE) as its code.
  expect "exit codes of the failed start" "1066 10048" "$(exit_codes)"
  # Wine's net start does not wait for the service's status and may even
  # claim a success (printed, not judged); the status tells.
  net_start=$(timeout 60 wine net start OrvelTCPServer 2>&1 | tr -d '\r')
  echo "net start on the held port: $net_start"
  wait_for_state STOPPED 30 || expect "state after net start on a held port" STOPPED "$(state)"
  expect "exit codes after net start on a held port" "1066 10048" "$(exit_codes)"
  run_program -CONSOLE
  expect "exit code of -CONSOLE on a held port" 1 "$code"
  expect "failure of -CONSOLE on a held port" "$in_use" "$err"
  kill "$holder"
  holder=
else
  expect "a holder of port $held" "socat" "no socat installed"
fi

finish
