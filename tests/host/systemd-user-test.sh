#!/usr/bin/env bash
# Runs the service program under a real systemd user manager, started in a
# private mount namespace with its own runtime and configuration directories:
# install, start, status, pause, continue, stop, uninstall, and the end of the
# manager itself; the unit lets the service write only in its directory.
#
#   systemd-user-test.sh PROGRAM [--probe]
#
# PROGRAM is copied into a temporary directory and runs from there. With
# --probe it is the host's stand-in program, which records its handler calls
# instead of listening; otherwise it is the capture service, which records a
# chunk sent to a free local port. Exits 77 (skipped) only when systemd cannot
# be started here at all.
set -euo pipefail

program=$(readlink -f "$1")
mode=${2:-service}
service=OrvelTCPServer
source "$(dirname "$(readlink -f "$0")")/systemd-user-session.sh"

app=$appdir/OrvelServerService
cp "$program" "$app"

start_manager
echo "systemd --user is running"

if [ "$mode" != --probe ]; then
  port=$(orvel_free_ports 1) || fail "no free port found"
  orvel_write_ini "$appdir/OrvelServerService.ini" "PortMin=$port" "PortMax=$port" CreateLog=1
  padded=$(orvel_port_file "$port")
  mon=$appdir/$padded.mon
  log=$appdir/$padded.log
fi

echo "--- a unit of the same name elsewhere, as a package installs it, blocks the install"
mkdir -p "$HOME/.local/share/systemd/user"
packaged=$HOME/.local/share/systemd/user/$service.service
printf '[Service]\nExecStart=/bin/true\n' >"$packaged"
run_program -INSTALL -USER -SILENT
expect_output 1 "$code" "exit code of -INSTALL -USER beside another unit"
expect_output "File exists\"" "$(tail -n1 <<<"$err")" "error text of -INSTALL -USER beside another unit"
[ ! -e "$XDG_CONFIG_HOME/systemd/user/$service.service" ] || fail "-INSTALL -USER wrote a unit beside another one"
rm "$packaged"

echo "--- install"
run_program -INSTALL -USER -SILENT
expect_output 0 "$code" "exit code of -INSTALL -USER -SILENT ($err)"
expect_output "" "$out" "output of -INSTALL -USER -SILENT"
unit_file=$XDG_CONFIG_HOME/systemd/user/$service.service
[ -f "$unit_file" ] || fail "no unit file at $unit_file"
escaped=${app//%/%%}
grep -qxF "ExecStart=\"$escaped\"" "$unit_file" || fail "ExecStart does not run $app: $(cat "$unit_file")"
expect_output enabled "$(systemctl --user is-enabled "$service")" "is-enabled"

run_program -install -user
expect_output 1 "$code" "exit code of a second -install -user"
expect_output "Service \"Orvel Server Service\" failed to install with error: \"System Error.  Code: 17."$'\r' \
  "$(head -n1 <<<"$err")" "error of a second install"
expect_output "File exists\"" "$(tail -n1 <<<"$err")" "error text of a second install"

echo "--- start"
systemctl --user start "$service" || { systemctl --user status "$service" >&2; fail "the service did not start"; }
expect_output active "$(systemctl --user is-active "$service")" "state after start"
wait_status RUNNING
service_pid=$(systemctl --user show -p MainPID --value "$service")
grep -qxF "PrivateUsers=yes" "$unit_file" || fail "the unit is not the user manager's sandboxed one: $(cat "$unit_file")"
check_confinement "$service_pid"

if [ "$mode" != --probe ]; then
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'first chunk' >&3
  wait_content "$mon" "first chunk"
  wait_content "$log" "connected to port $padded"
fi

echo "--- pause"
systemctl --user kill -s SIGUSR1 "$service"
wait_status PAUSED
expect_output active "$(systemctl --user is-active "$service")" "state while paused"
if [ "$mode" != --probe ]; then
  printf 'paused chunk' >&3
  wait_content "$mon" "paused chunk"
fi

echo "--- interrogate"
systemctl --user kill -s SIGHUP "$service"
sleep 0.5
wait_status PAUSED

echo "--- continue"
systemctl --user kill -s SIGUSR2 "$service"
wait_status RUNNING

echo "--- stop"
systemctl --user stop "$service"
state=$(systemctl --user is-active "$service" || true)
expect_output inactive "$state" "state after stop"
if [ "$mode" != --probe ]; then
  # The connection closed by the service itself has no peer address any
  # more: its event is the plain "Disconnected".
  wait_content "$log" "Disconnected|disconnected from port $padded"
  exec 3>&-
else
  expect_output "create start pause continue stop destroy" "$(tr '\n' ' ' <"$events" | sed 's/ $//')" "handler calls"
fi

echo "--- end of the manager while the service runs"
: >"$events"
systemctl --user start "$service" || { systemctl --user status "$service" >&2; fail "the service did not start"; }
wait_status RUNNING
if [ "$mode" != --probe ]; then
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'last chunk' >&3
  wait_content "$mon" "last chunk"
fi
service_pid=$(systemctl --user show -p MainPID --value "$service")
stop_manager
kill -0 "$service_pid" 2>/dev/null && fail "the service outlived its manager"
service_pid=
if [ "$mode" != --probe ]; then
  # A shutdown leaves the connections to the end of the program.
  [ "$(grep -cE "Disconnected|disconnected from port $padded" "$log")" = 2 ] ||
    fail "the second connection's disconnection is not in $log"
  exec 3>&-
else
  expect_output "create start destroy" "$(tr '\n' ' ' <"$events" | sed 's/ $//')" "handler calls of a shutdown"
fi

echo "--- automatic start with the manager, then uninstall"
: >"$events"
start_manager
wait_status RUNNING
service_pid=$(systemctl --user show -p MainPID --value "$service")
systemctl --user stop "$service"
service_pid=
run_program -UNINSTALL -USER
expect_output 0 "$code" "exit code of -UNINSTALL -USER ($err)"
expect_output "Service uninstalled successfully" "$out" "output of -UNINSTALL -USER"
[ ! -e "$unit_file" ] || fail "the unit file is still there"
expect_output "" "$(systemctl --user list-unit-files --no-legend "$service.service")" "unit files after uninstall"

echo "--- uninstall again"
run_program -UNINSTALL -USER
expect_output 1 "$code" "exit code of a second -UNINSTALL -USER"
expect_output "Service \"Orvel Server Service\" failed to uninstall with error: \"System Error.  Code: 2."$'\r' \
  "$(head -n1 <<<"$err")" "error of a second uninstall"
expect_output "No such file or directory\"" "$(tail -n1 <<<"$err")" "error text of a second uninstall"

check_sanitizer_reports
echo "PASSED"
