#!/usr/bin/env bash
# The real OrvelServerService.exe under Wine's Service Control Manager:
# registration and its errors, start, printouts recorded byte for byte with
# their event log, a takeover, the files of an open connection as another
# process sees them, stop with the disconnect events, removal and the error
# of a second removal. Runs in the WINEPREFIX of the calling test run, whose
# wineserver is kept alive meanwhile.
# Usage: service-under-wine.sh PROGRAM.exe PROBE.exe
set -uo pipefail
program=$1
probe=$2
source "$(dirname "$0")/wine-test.sh"
source "$(dirname "$0")/service-checks.sh"

work=$(mktemp -d "$WINEPREFIX/drive_c/orvel-service-XXXXXX")
trap 'wine sc stop OrvelTCPServer >/dev/null 2>&1; wine "$work/OrvelServerService.exe" /UNINSTALL /SILENT >/dev/null 2>&1; rm -rf "$work"' EXIT
cp "$program" "$work/OrvelServerService.exe"
port=$(service_ports 3)
orvel_write_ini "$work/OrvelServerService.ini" "PortMin=$port" "PortMax=$((port + 2))" CreateLog=1

echo "--- install"
run_program /INSTALL /SILENT
expect "exit code of /INSTALL /SILENT ($err)" 0 "$code"
run_program -install
expect "exit code of a second install" 1 "$code"
case "$err" in
  *"Service \"Orvel Server Service\" failed to install with error: \"System Error.  Code: 1073."*) ;;
  *) expect "message of a second install" "code 1073" "$err" ;;
esac
expect "lines of that message ending in CR CR LF" 0 "$(grep -c $'\r\r' "$work/err")"

echo "--- start"
timeout 30 wine sc start OrvelTCPServer >/dev/null 2>&1
wait_for_state RUNNING 30 || expect "state after the start" RUNNING "$(state)"

echo "--- printouts"
send "$port" 'first\nline\0nul' 'second'
sleep 0.5
expect "printout of port $port" "$(printf 'first\r\nline\0nul\r\nsecond\r\n' | od -An -c)" \
  "$(file_chars "$(printout "$port")")"
log=$(tr -d '\0' <"$(event_log_file "$port")")
case "$log" in
  *"127.000.000.001:"*" connected to port $(orvel_port_file "$port")"*"disconnected from port $(orvel_port_file "$port")"*) ;;
  *) expect "event log of port $port" "connect and disconnect events" "$log" ;;
esac

echo "--- takeover"
exec 4<>"/dev/tcp/127.0.0.1/$((port + 1))"
printf 'old' >&4
sleep 0.4
send $((port + 1)) 'new'
exec 4>&-
sleep 0.5
expect "printout after a takeover" "$(printf 'old\r\nnew\r\n' | od -An -c)" \
  "$(file_chars "$(printout $((port + 1)))")"

echo "--- files of an open connection, from another process"
exec 5<>"/dev/tcp/127.0.0.1/$((port + 2))"
printf 'open' >&5
sleep 0.4
for file in "$(printout $((port + 2)))" "$(event_log_file $((port + 2)))"; do
  expect "a second writer of ${file##*/}" "error 32" \
    "$(timeout 30 wine "$probe" open "$(windows_path "$file")" write | tr -d '\r')"
  expect "a reader of ${file##*/}" "opened" \
    "$(timeout 30 wine "$probe" open "$(windows_path "$file")" read | tr -d '\r')"
done

echo "--- stop"
timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
wait_for_state STOPPED 30 || expect "state after the stop" STOPPED "$(state)"
exec 5>&-
expect "a writer of $(printout $((port + 2))) after the stop" "opened" \
  "$(timeout 30 wine "$probe" open "$(windows_path "$(printout $((port + 2)))")" write | tr -d '\r')"
log=$(tr -d '\0' <"$(event_log_file $((port + 2)))")
# A connection closed by the stop has no peer address left to name.
case "$log" in
  *"disconnected from port $(orvel_port_file $((port + 2)))"* | *"] Disconnected"*) ;;
  *) expect "disconnect event of a connection open at the stop" "disconnected" "$log" ;;
esac

echo "--- uninstall"
run_program /UNINSTALL /SILENT
expect "exit code of /UNINSTALL /SILENT ($err)" 0 "$code"
# The registration goes once the service's process has ended and the last
# handle to it is closed; until then a removal fails with 1072 (marked for
# deletion).
for ((i = 0; i < 60; i++)); do
  run_program /UNINSTALL
  case "$err" in *"Code: 1072."*) sleep 0.5 ;; *) break ;; esac
done
expect "exit code of a second uninstall" 1 "$code"
case "$err" in
  *"failed to uninstall with error: \"System Error.  Code: 1060."*) ;;
  *) expect "message of a second uninstall" "code 1060" "$err" ;;
esac

echo "--- started outside the Service Control Manager"
run_program
expect "exit code without switches" 1 "$code"

finish
