#!/usr/bin/env bash
# The Windows ZIP as a user gets it: unpacked into a folder of its own, the
# service runs from there with nothing beside it but the archive's files
# (no DLL), reads the sample configuration and records a printout, which
# OrvelServerJobs.exe gives back as sent, also a printer driver's output
# sent in many small writes; the manager starts from there and keeps
# running.
# Runs in the WINEPREFIX of the calling test run.
# Usage: zip-test.sh OrvelServer-VERSION-win64.zip
set -uo pipefail
zip=$(realpath "$1")
manager=
source "$(dirname "$0")/../lib/wine-test.sh"

work=$(mktemp -d "$WINEPREFIX/drive_c/orvel-zip-XXXXXX")
trap 'for p in $ORVEL_SERVICE_PID $manager; do { kill "$p"; wait "$p"; } 2>/dev/null; done; rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip") || { echo "FAILED: cannot unpack $zip"; exit 1; }
folder="$work/$(basename "$zip" .zip)"
listing=$(cd "$folder" && ls | tr '\n' ' ')
[ "$listing" = "OrvelServerJobs.exe OrvelServerService.exe OrvelServerService.ini OrvelServerServiceManager.exe README.txt " ] ||
  { echo "FAILED: the archive holds [$listing]"; exit 1; }

# The sample configuration with only the port range moved to a free one.
port=$(service_ports 1)
orvel_set_ini "$folder/OrvelServerService.ini" "PortMin=$port" "PortMax=$port" CreateLog=1

ORVEL_SERVICE_OUTPUT=$work/out orvel_start_service "$port" 1 wine "$folder/OrvelServerService.exe" /CONSOLE
printf 'zip\nprintout' >"/dev/tcp/127.0.0.1/$port" || fail "the service from the archive does not take a printout on $port"
file="$folder/$(orvel_port_file "$port")"
for ((i = 0; i < 40; i++)); do
  [ -s "$file.jobs" ] && break
  sleep 0.25
done
expected=$(printf 'zip\r\nprintout\r\n' | od -An -c)
actual=$(od -An -c "$file.mon" 2>/dev/null)
[ "$actual" = "$expected" ] || { echo "FAILED: printout [$actual], expected [$expected]"; cat "$work/out"; exit 1; }
tr -d '\r' <"$work/out" | grep -qxF "OrvelTCPServer listens on port $port of every local IPv4 address; press Ctrl+C to stop it" ||
  { echo "FAILED: /CONSOLE does not say where it listens"; cat "$work/out"; exit 1; }
grep -q "connected to port $(orvel_port_file "$port")" "$file.log" ||
  { echo "FAILED: no event log from the sample configuration"; exit 1; }
# The job as it was sent, from the console program beside the service.
(cd "$folder" && wine OrvelServerJobs.exe "$(orvel_port_file "$port").mon" last job.prn) ||
  { echo "FAILED: OrvelServerJobs.exe did not write the job"; exit 1; }
[ "$(od -An -c "$folder/job.prn")" = "$(printf 'zip\nprintout' | od -An -c)" ] ||
  { echo "FAILED: OrvelServerJobs.exe wrote [$(od -An -c "$folder/job.prn")]"; exit 1; }
# Ghostscript's LaserJet output (the fuzz seed, after its three bytes of
# settings) in writes of 37 bytes with pauses: many chunks, many line ends
# added, each undone.
tail -c +4 "$(dirname "$0")/../fuzz/corpus/FuzzTextModel/ljet4" >"$work/sent.prn"
size=$(stat -c %s "$work/sent.prn")
exec 3>"/dev/tcp/127.0.0.1/$port" || fail "no second connection to $port"
for ((at = 0; at < size; at += 37)); do
  dd if="$work/sent.prn" bs=1 skip="$at" count=37 status=none >&3
  sleep 0.01
done
exec 3>&-
for ((i = 0; i < 40; i++)); do
  [ "$(grep -c $'^[0-9].*\r$' "$file.jobs")" -ge 2 ] && break
  sleep 0.25
done
(cd "$folder" && wine OrvelServerJobs.exe "$(orvel_port_file "$port").mon" last driver.prn) ||
  { echo "FAILED: OrvelServerJobs.exe did not write the driver's job"; exit 1; }
cmp -s "$folder/driver.prn" "$work/sent.prn" ||
  { echo "FAILED: the driver's job did not come back as sent"; exit 1; }
# The manager needs nothing beside it either: a missing DLL or a failing
# start ends it at once. Its window goes to the session's display.
DISPLAY=${ORVEL_WINE_DISPLAY:?the manager needs the display of the Wine session} \
  wine "$folder/OrvelServerServiceManager.exe" >"$work/manager-out" 2>&1 &
manager=$!
sleep 3
kill -0 "$manager" 2>/dev/null || { echo "FAILED: the manager from the archive ended"; cat "$work/manager-out"; exit 1; }
echo "all checks passed"
