#!/usr/bin/env bash
# The real OrvelServerService.exe under Wine's Service Control Manager:
# registration and its errors, start, printouts recorded byte for byte with
# their event log, a takeover, the files of an open connection as another
# process sees them, a held printout as its senders and the event log see
# it, stop with the disconnect events, removal and
# the error of a second removal, removal of a running service. Runs in the WINEPREFIX of the calling test run, whose
# wineserver is kept alive meanwhile.
# Usage: service-under-wine.sh PROGRAM.exe PROBE.exe
set -uo pipefail
program=$1
probe=$2
source "$(dirname "$0")/../lib/wine-test.sh"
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
description=$(timeout 30 wine reg query 'HKLM\System\CurrentControlSet\Services\OrvelTCPServer' /v Description 2>/dev/null |
  tr -d '\r' | sed -n 's/.*REG_SZ *//p')
expect "description of the service" "Records the printouts other computers send over TCP, one file per port" "$description"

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

# Starts the probe holding the printout of PORT for SECONDS and waits
# until it holds it.
hold_printout() {  # hold_printout PORT SECONDS
  timeout 30 wine "$probe" hold "$(windows_path "$(printout "$1")")" "$2" >"$work/hold" 2>&1 &
  holder=$!
  for ((i = 0; i < 80; i++)); do
    grep -q held "$work/hold" 2>/dev/null && return 0
    sleep 0.25
  done
  expect "the probe holding $(printout "$1")" held "$(cat "$work/hold")"
}

# What a sender that writes a job and then waits for the printer sees.
senders_view() {  # senders_view PORT BYTES
  exec 6<>"/dev/tcp/127.0.0.1/$1" || return 1
  { printf '%s' "$2" >&6 && timeout 10 cat <&6 >/dev/null; } 2>&1 | sed -n 's/.*\(reset by peer\).*/\1/p' | head -n 1
  exec 6<&-
}

echo "--- a held printout"
# Each sender sees its connection reset, so that its spooler keeps the job;
# the Windows event log tells why, once a minute per port and file.
before=$(file_chars "$(printout "$port")")
hold_printout "$port" 6
expect "sender's view of a job to a held printout" "reset by peer" "$(senders_view "$port" 'held job')"
expect "sender's view of a second one" "reset by peer" "$(senders_view "$port" 'held again')"
expect "event log entries of the two refused jobs" 1 \
  "$(event_log | grep -c "Port $(orvel_port_file "$port"): cannot open the printout .*error 32")"
wait "$holder"
expect "printout after the refused jobs" "$before" "$(file_chars "$(printout "$port")")"
send "$port" 'released'
sleep 0.5
expect "printout once released" "$(text_chars 'released\r\n')" "$(tail -c 10 "$(printout "$port")" | od -An -c)"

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

echo "--- uninstall of a running service"
# Windows removes a running service only once it has stopped.
run_program /INSTALL /SILENT
timeout 30 wine sc start OrvelTCPServer >/dev/null 2>&1
wait_for_state RUNNING 30 || expect "state after the start" RUNNING "$(state)"
run_program /UNINSTALL
expect "exit code of /UNINSTALL of a running service" 0 "$code"
expect "message of /UNINSTALL of a running service" \
  'Service "Orvel Server Service" is still running: it will be removed when it stops' "$out"
timeout 30 wine sc stop OrvelTCPServer >/dev/null 2>&1
wait_for_state STOPPED 30 || true
for ((i = 0; i < 60; i++)); do
  run_program /INSTALL /SILENT
  case "$err" in *"Code: 1072."*) sleep 0.5 ;; *) break ;; esac
done
expect "exit code of an install once it has stopped ($err)" 0 "$code"
run_program /UNINSTALL /SILENT
expect "exit code of /UNINSTALL of the stopped service ($err)" 0 "$code"

echo "--- started outside the Service Control Manager"
run_program
expect "exit code without switches" 1 "$code"

finish
