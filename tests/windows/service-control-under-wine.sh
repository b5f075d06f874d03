#!/usr/bin/env bash
# Registers the real OrvelServerService.exe, stopped, with Wine's Service
# Control Manager, runs the service control's tests against it and removes
# the registration again, also when they fail. Runs in the WINEPREFIX of the
# calling test run, whose wineserver is kept alive meanwhile.
# Usage: service-control-under-wine.sh PROGRAM.exe TESTS.exe [TEST OPTIONS...]
set -uo pipefail
program=$1
tests=$2
source "$(dirname "$0")/../lib/wine-test.sh"

work=$(mktemp -d "$WINEPREFIX/drive_c/orvel-control-XXXXXX")
remove() {
  remove_service
  rm -rf "$work"
}
trap remove EXIT
cp "$program" "$work/OrvelServerService.exe"
port=$(service_ports 2)
orvel_write_ini "$work/OrvelServerService.ini" "PortMin=$port" "PortMax=$((port + 1))"

timeout 60 wine "$work/OrvelServerService.exe" /INSTALL /SILENT || { echo "FAILED: the service did not install"; exit 1; }
timeout 240 env ${windows_display:+DISPLAY="$windows_display"} wine "$tests" "${@:3}" && exit 0
echo "--- the service as the Service Control Manager shows it after the failure"
timeout 20 wine sc query OrvelTCPServer 2>&1 | tr -d '\r'
exit 1
