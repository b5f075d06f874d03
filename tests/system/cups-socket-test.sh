#!/usr/bin/env bash
# A real CUPS queue with the socket backend (socket://) prints to a port
# whose printout the service cannot open (read-only, as a file another
# program holds): CUPS must keep the job, retried or held with the queue
# stopped, and never count it as printed; once the printout can be written
# the job is recorded once. Prints what CUPS did. Runs a private cupsd on a
# free port with its files in a temporary directory.
#
# Not among the suites yet: with CUPS 2.4 it fails. The socket backend
# writes a small job into the connection before the service's reset
# arrives, then waits for the printer to finish; the reset ends that wait,
# and CUPS marks the job completed. Only when the reset arrives before the
# backend has checked its connection does CUPS retry ("Connection error").
# Usage: cups-socket-test.sh OrvelServerService
set -uo pipefail
source "$(dirname "$0")/../lib/test-common.sh"
program=$1

command -v cupsd >/dev/null && [ -x /usr/lib/cups/backend/socket ] ||
  skip "CUPS with its socket backend is not installed (packages cups, cups-client)"
[ "$(id -u)" = 0 ] || skip "the private cupsd runs its backends as lp and needs root for that"

work=$(mktemp -d)
chmod 755 "$work"
cupsd_pid=
cleanup() {
  [ -z "$cupsd_pid" ] || kill "$cupsd_pid" 2>/dev/null
  orvel_kill_service
  rm -rf "$work"
}
trap cleanup EXIT

port=$(orvel_free_ports 2) || fail "no free ports"
cups_port=$((port + 1))
cp "$program" "$work/OrvelServerService"
orvel_write_ini "$work/OrvelServerService.ini" "PortMin=$port" "PortMax=$port" CreateLog=1
printout="$work/$(orvel_port_file "$port" mon)"
: >"$printout"
chmod 0444 "$printout"
ORVEL_SERVICE_OUTPUT=$work/service-out orvel_start_service "$port" 1 "$work/OrvelServerService" -CONSOLE

cups=$work/cups
mkdir -p "$cups"/{spool,cache,state,tmp,log}
chmod 755 "$cups"
cat >"$cups/cupsd.conf" <<EOF
Listen 127.0.0.1:$cups_port
LogLevel debug
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$cups/cups-files.conf" <<EOF
ServerRoot $cups
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
EOF
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd-out" 2>&1 &
cupsd_pid=$!
orvel_wait_listen "$cups_port" 1 20 "$cupsd_pid" || fail "cupsd does not listen: $(cat "$cups/log/cupsd-out")"
server=127.0.0.1:$cups_port

lpadmin -h "$server" -p orvel -v "socket://127.0.0.1:$port" -E 2>"$work/lpadmin-err" ||
  fail "lpadmin: $(cat "$work/lpadmin-err")"
job_text='A job the service cannot record yet, 32+ bytes long.'
printf '%s\n' "$job_text" >"$work/job.txt"
request=$(lp -h "$server" -d orvel -o raw "$work/job.txt" | sed -n 's/^request id is \([^ ]*\).*/\1/p')
[ -n "$request" ] || fail "lp did not queue the job"

completed() { lpstat -h "$server" -W completed -o orvel 2>/dev/null | grep -c "^$request "; }
printer_state() { lpstat -h "$server" -p orvel 2>/dev/null | head -n 1; }

# The socket backend's first try and CUPS's reaction to its failure.
for ((i = 0; i < 80; i++)); do
  grep -q "$request\|Job [0-9]*" "$cups/log/error_log" 2>/dev/null &&
    grep -qE "Backend returned status|backend.*(failed|exited)|Unable to write|reset by peer" "$cups/log/error_log" && break
  sleep 0.25
done
sleep 2
state=$(printer_state)
echo "CUPS while the printout cannot be opened: $state"
grep -E "\[Job [0-9]+\].*(Connect|error|Wrote|Waiting|completed|retry|stopped|Backend)" "$cups/log/error_log" |
  sed 's/^/  /' | head -n 12
[ "$(completed)" = 0 ] || fail "CUPS counts the job as printed although the service reset its connection"
[ ! -s "$printout" ] || fail "the printout holds something: $(cat "$printout")"
grep -q "cannot open the printout $printout" "$work/service-out" ||
  fail "the service's system log does not name the printout: $(cat "$work/service-out")"

chmod 0644 "$printout"
case "$state" in
  *disabled*) echo "CUPS stopped the queue with the job kept; enabling it again"; cupsenable -h "$server" orvel ;;
  *) echo "CUPS keeps the job queued and retries it" ;;
esac
for ((i = 0; i < 240 && $(completed) == 0; i++)); do sleep 0.25; done
[ "$(completed)" = 1 ] || fail "the job was not printed once the printout could be written: $(printer_state)"
expected=$(printf '%s\r\n' "$job_text")
for ((i = 0; i < 40; i++)); do
  [ "$(cat "$printout")" = "$expected" ] && break
  sleep 0.25
done
[ "$(cat "$printout")" = "$expected" ] || fail "printout [$(cat "$printout")], expected the job once"
echo "CUPS printed the job once the printout could be written; the printout holds it once"
orvel_stop_service INT || fail "the service did not end cleanly"
echo "all checks passed"
