#!/usr/bin/env bash
# Runs the service program under a real systemd user manager, started in a
# private mount namespace with its own runtime and configuration directories:
# install, start, status, pause, continue, stop, uninstall, and the end of the
# manager itself.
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

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ -z "${ORVEL_PRIVATE_NAMESPACE:-}" ]; then
  [ -x /lib/systemd/systemd ] || skip "systemd is not installed"
  command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
  unshare --mount true 2>/dev/null || skip "cannot create a private mount namespace (unshare --mount needs root)"
  exec env ORVEL_PRIVATE_NAMESPACE=1 unshare --mount --propagation private "$0" "$@"
fi

# A user manager agrees to start only on a system booted with systemd, which
# it recognises by /run/systemd/system; this namespace gets its own.
mount -t tmpfs tmpfs /run/systemd || skip "cannot mount a tmpfs on /run/systemd"
mkdir /run/systemd/system

# The manager names its units' control groups after the units, below its
# own group. Two copies of this test must not share the unit's group, or one's
# stop and signals reach the other's service: each gets its own parent group,
# in every hierarchy the manager may track processes in (the named v1
# "systemd" one and the unified v2 one, mounted apart on hybrid systems).
own_cgroups=()
for hierarchy in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
  [ -f "$hierarchy/cgroup.procs" ] || continue
  [ "$hierarchy" = /sys/fs/cgroup ] && [ ! -f /sys/fs/cgroup/cgroup.controllers ] && continue
  group=$hierarchy/orvel-systemd-user-test-$$
  if { mkdir "$group" && echo $$ >"$group/cgroup.procs"; } 2>/dev/null; then
    own_cgroups+=("$group")
  else
    echo "warning: no group of its own in $hierarchy; do not run this test twice at once" >&2
  fi
done

work=$(mktemp -d)
manager_pid=
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill -KILL "$service_pid" 2>/dev/null || true; fi
  if [ -n "$manager_pid" ] && kill -0 "$manager_pid" 2>/dev/null; then
    timeout 20 systemctl --user stop "$service" 2>/dev/null || true
    kill -TERM "$manager_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$manager_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$manager_pid" 2>/dev/null || true
  fi
  local group
  for group in "${own_cgroups[@]}"; do
    echo $$ >"$(dirname "$group")/cgroup.procs" 2>/dev/null || true
    find "$group" -depth -type d -exec rmdir {} \; 2>/dev/null || true
  done
  if [ -n "${ORVEL_KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Blanks, "%" and "$" in the program's path must reach systemd unchanged.
appdir=$work/'Orvel app %i $HOME'
mkdir -p "$work/run" "$work/config" "$work/home" "$appdir"
chmod 700 "$work/run"
unset DBUS_SESSION_BUS_ADDRESS NOTIFY_SOCKET MANAGERPID INVOCATION_ID
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home
app=$appdir/OrvelServerService
cp "$program" "$app"
events=$work/events

# Starts the user manager and waits until it answers.
start_manager() {
  /lib/systemd/systemd --user >>"$work/manager.log" 2>&1 &
  manager_pid=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/bus" ] && systemctl --user is-system-running >/dev/null 2>&1 && break
    kill -0 "$manager_pid" 2>/dev/null || break
    sleep 0.1
  done
  # "degraded" still means a working manager; only no answer at all skips.
  local state
  state=$(systemctl --user is-system-running 2>&1 || true)
  case "$state" in
    running|degraded|starting) ;;
    *) cat "$work/manager.log" >&2; skip "systemd --user does not start here: $state" ;;
  esac
  # Sanitizer reports of the service go to files that the test checks at
  # its end; systemd would otherwise send them to a journal that is not there.
  systemctl --user set-environment "ORVEL_PROBE_EVENTS=$events" \
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/sanitizer" \
    "UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/sanitizer" \
    "TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}log_path=$work/sanitizer"
}

# Ends the user manager as at the end of the user's session, and waits.
stop_manager() {
  kill -TERM "$manager_pid"
  for _ in $(seq 300); do kill -0 "$manager_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$manager_pid" 2>/dev/null && fail "systemd --user did not end"
  manager_pid=
}

start_manager
echo "systemd --user is running"

status_text() { systemctl --user show -p StatusText --value "$service"; }

# Waits up to 20 s until the unit's status text starts with the state's name.
wait_status() {
  for _ in $(seq 200); do
    case "$(status_text)" in "$1;"*) return 0 ;; esac
    sleep 0.1
  done
  fail "status is \"$(status_text)\", expected $1"
}

# Waits up to 20 s until the file holds the text (grep -E pattern).
wait_content() {
  for _ in $(seq 200); do
    grep -qE -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$1 does not hold \"$2\""
}

expect_output() {
  local expected=$1 actual=$2 what=$3
  [ "$actual" = "$expected" ] || fail "$what: got \"$actual\", expected \"$expected\""
}

# Runs the program with arguments; sets out, err and code.
run_program() {
  code=0
  "$app" "$@" >"$work/out" 2>"$work/err" || code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free port found"
}

if [ "$mode" != --probe ]; then
  port=$(free_port)
  printf '[Communication]\r\nPortMin=%d\r\nPortMax=%d\r\nCreateLog=1\r\n' "$port" "$port" \
    >"$appdir/OrvelServerService.ini"
  printf -v padded '%05d' "$port"
  mon=$appdir/$padded.mon
  log=$appdir/$padded.log
fi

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

if compgen -G "$work/sanitizer*" >/dev/null; then
  cat "$work"/sanitizer* >&2
  fail "the sanitizers reported errors of the service"
fi
echo "PASSED"
