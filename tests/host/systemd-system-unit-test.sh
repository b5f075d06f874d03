#!/usr/bin/env bash
# Runs the capture service with the unit that the system's manager gets (from
# -INSTALL or the package) under a systemd user manager that runs as root, so
# that every sandbox setting of that unit takes effect: the service binds a
# port below 1024 with nothing but the capability for it, records, pauses,
# continues and stops, writes nowhere but in its directory, and its files
# are readable by none but the directory's group.
#
#   systemd-system-unit-test.sh SERVICE_PROGRAM UNIT_PROGRAM
#
# UNIT_PROGRAM prints the unit for a program path. Exits 77 (skipped) when
# systemd cannot be started here, or no port below 1024 is free.
set -euo pipefail

program=$(readlink -f "$1")
unit_program=$(readlink -f "$2")
service=OrvelTCPServer
source "$(dirname "$(readlink -f "$0")")/systemd-user-session.sh"

app=$appdir/OrvelServerService
cp "$program" "$app"
port=$(orvel_free_ports 1 600 999) || skip "no free port below 1024"
orvel_write_ini "$appdir/OrvelServerService.ini" "PortMin=$port" "PortMax=$port" CreateLog=1
padded=$(orvel_port_file "$port")
mon=$appdir/$padded.mon
log=$appdir/$padded.log

mkdir -p "$XDG_CONFIG_HOME/systemd/user"
"$unit_program" "$app" >"$XDG_CONFIG_HOME/systemd/user/$service.service"
start_manager

echo "--- start on port $port"
systemctl --user start "$service" || { systemctl --user status "$service" >&2; fail "the service did not start"; }
wait_status RUNNING
service_pid=$(systemctl --user show -p MainPID --value "$service")
check_confinement "$service_pid"
# Of root's capabilities only binding low ports is left, even after exec.
expect_output 0000000000000400 "$(awk '/^CapBnd:/ {print $2}' "/proc/$service_pid/status")" "capability bounding set"

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'first chunk' >&3
wait_content "$mon" "first chunk"
wait_content "$log" "connected to port $padded"
# Printouts are for the directory's group to read, never for everyone.
expect_output 640 "$(stat -c %a "$mon")" "mode of the printout"
expect_output 640 "$(stat -c %a "$log")" "mode of the event log"
expect_output 640 "$(stat -c %a "$appdir/$padded.jobs")" "mode of the job index"

echo "--- pause and continue"
systemctl --user kill -s SIGUSR1 "$service"
wait_status PAUSED
printf 'paused chunk' >&3
wait_content "$mon" "paused chunk"
systemctl --user kill -s SIGUSR2 "$service"
wait_status RUNNING

echo "--- stop"
systemctl --user stop "$service"
expect_output inactive "$(systemctl --user is-active "$service" || true)" "state after stop"
service_pid=
wait_content "$log" "Disconnected|disconnected from port $padded"
exec 3>&-

check_sanitizer_reports
echo "PASSED"
