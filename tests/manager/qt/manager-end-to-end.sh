#!/usr/bin/env bash
# The manager window against the real capture service under a real systemd
# user manager (see tests/host/systemd-user-session.sh): installs and starts
# the service, then runs the window program, which sees "RUNNING", stops the
# service, sees "STOPPED", starts it again and sees "RUNNING".
#
#   manager-end-to-end.sh SERVICE_PROGRAM WINDOW_TEST_PROGRAM
#
# Exits 77 (skipped) when systemd cannot be started here, or when the user
# manager has no D-Bus user bus for the window to reach it through.
set -euo pipefail

program=$(readlink -f "$1")
window_test=$(readlink -f "$2")
service=OrvelTCPServer
source "$(dirname "$(readlink -f "$0")")/../../host/systemd-user-session.sh"

app=$appdir/OrvelServerService
cp "$program" "$app"
port=$(orvel_free_ports 1) || fail "no free port found"
orvel_write_ini "$appdir/OrvelServerService.ini" "PortMin=$port" "PortMax=$port"

start_manager
[ -S "$XDG_RUNTIME_DIR/bus" ] ||
  skip "systemd --user runs without a D-Bus user bus at $XDG_RUNTIME_DIR/bus (package dbus-user-session)"

run_program -INSTALL -USER -SILENT
expect_output 0 "$code" "exit code of -INSTALL -USER -SILENT ($err)"
systemctl --user start "$service" || { systemctl --user status "$service" >&2; fail "the service did not start"; }
wait_status RUNNING
service_pid=$(systemctl --user show -p MainPID --value "$service")

# Runs the window program with extra environment settings, then checks that
# the service runs again as a new process, started by the window.
run_window() {
  local before=$service_pid
  env "$@" ORVEL_SERVICE_DIRECTORY="$appdir" ORVEL_SERVICE_PORT="$port" QT_QPA_PLATFORM=offscreen "$window_test" ||
    fail "the window did not stop and start the service ($*)"
  expect_output active "$(systemctl --user is-active "$service")" "state after the window's start ($*)"
  wait_status RUNNING
  service_pid=$(systemctl --user show -p MainPID --value "$service")
  [ "$service_pid" != "$before" ] || fail "the service was not restarted, still process $before ($*)"
}

# The window finds the unit the way the manager program does: there is no
# system bus in this namespace, so it reaches the user's manager, found
# through the runtime directory or, as in a desktop session, through the
# session bus address.
echo "--- user bus through XDG_RUNTIME_DIR"
run_window -u DBUS_SESSION_BUS_ADDRESS
echo "--- user bus through DBUS_SESSION_BUS_ADDRESS"
run_window -u XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

systemctl --user stop "$service"
service_pid=
check_sanitizer_reports
echo "PASSED"
