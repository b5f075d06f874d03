# Sourced by the tests that need a real systemd user manager: enters a
# private mount namespace (re-running the calling script there), gives it its
# own /run/systemd, control groups, runtime and configuration directories and
# a temporary work directory, and provides the functions to start and end the
# manager and to wait on the service's state.
#
# The caller sets "service" (the unit's name without ".service") before
# sourcing (and ORVEL_SANITIZE for a sanitized build), and "service_pid" to the service's process while it runs so that
# it is killed if the test ends early. Sourcing exits 77 (skipped) only when
# systemd cannot be started here at all. After sourcing:
#   work    the temporary work directory, removed at exit (kept with ORVEL_KEEP_WORK)
#   appdir  a directory with blanks, "%" and "$" in its path, for the program
#   events  a file the host's stand-in program records its handler calls in

source "$(dirname "${BASH_SOURCE[0]}")/../lib/test-common.sh"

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
# The nodes that the system's manager makes at boot and mounts over what a
# unit hides (ProtectHome=yes, InaccessiblePaths=).
mkdir -m 0755 /run/systemd/inaccessible
mkdir -m 0000 /run/systemd/inaccessible/dir
install -m 0000 /dev/null /run/systemd/inaccessible/reg
mkfifo -m 0000 /run/systemd/inaccessible/fifo
mknod -m 0000 /run/systemd/inaccessible/chr c 0 0
mknod -m 0000 /run/systemd/inaccessible/blk b 0 0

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

# Not below /tmp, so that the service's unit gets the private /tmp it has
# when installed anywhere else.
work=$(mktemp -d "$PWD/systemd-user-test.XXXXXX")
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
# The service may write only in its directory: what it records for the test
# goes there, the sanitizers' reports through a path without blanks, which
# their options cannot hold.
events=$appdir/probe-events
ln -s "$appdir" "$work/app"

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
  # The leak check of a sanitized program stops its threads with ptrace at
  # the end, which the unit's system-call filter refuses: those builds get
  # ptrace back.
  if [ -n "${ORVEL_SANITIZE:-}" ]; then
    mkdir -p "$XDG_CONFIG_HOME/systemd/user/$service.service.d"
    printf '[Service]\nSystemCallFilter=@debug\n' >"$XDG_CONFIG_HOME/systemd/user/$service.service.d/sanitizer.conf"
    systemctl --user daemon-reload
  fi
  # Sanitizer reports of the service go to files that the test checks at
  # its end; systemd would otherwise send them to a journal that is not there.
  systemctl --user set-environment "ORVEL_PROBE_EVENTS=$events" \
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$work/app/sanitizer" \
    "UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$work/app/sanitizer" \
    "TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}log_path=$work/app/sanitizer"
}

# Ends the user manager as at the end of the user's session, and waits.
stop_manager() {
  kill -TERM "$manager_pid"
  for _ in $(seq 300); do kill -0 "$manager_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$manager_pid" 2>/dev/null && fail "systemd --user did not end"
  manager_pid=
}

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

# Fails when the sanitizers reported errors of a program run by the manager.
check_sanitizer_reports() {
  if compgen -G "$appdir/sanitizer*" >/dev/null; then
    cat "$appdir"/sanitizer* >&2
    fail "the sanitizers reported errors of the service"
  fi
}

# Checks the service's view of the file system, from inside its mount
# namespace: its directory is writable, nothing else is, not even for root,
# and the journal's socket is where syslog looks for it.
check_confinement() {
  local pid=$1 path
  nsenter -t "$pid" -m sh -c 'echo x >"$1/confinement-check"' sh "$appdir" ||
    fail "the service cannot write in its directory"
  rm -f "$appdir/confinement-check"
  for path in "$work/outside" "$HOME/outside" /var/lib/orvel-outside /etc/orvel-outside; do
    if nsenter -t "$pid" -m sh -c 'echo x >"$1"' sh "$path" 2>/dev/null; then
      rm -f "$path"
      fail "the service can write $path outside its directory"
    fi
  done
  [ "$(nsenter -t "$pid" -m readlink /dev/log)" = /run/systemd/journal/dev-log ] ||
    fail "no /dev/log for the service's syslog: $(nsenter -t "$pid" -m ls -l /dev/log 2>&1)"
}
