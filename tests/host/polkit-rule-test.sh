#!/usr/bin/env bash
# The operators' polkit rule, judged by polkit's own daemon: members of
# orvel-operators may start and stop OrvelTCPServer.service without a
# password, and nothing else changes. The daemon runs on a private message
# bus in a private mount namespace that sees only this rule and a group file
# in which "nobody" is an operator and "daemon" is not.
#
#   polkit-rule-test.sh RULES_FILE
#
# Exits 77 (skipped) without polkitd, systemd's polkit actions or root.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../lib/test-common.sh"

rules=$(readlink -f "$1")
if [ -z "${ORVEL_PRIVATE_NAMESPACE:-}" ]; then
  [ -x /usr/lib/polkit-1/polkitd ] && command -v pkcheck >/dev/null || skip "polkitd is not installed"
  [ -f /usr/share/polkit-1/actions/org.freedesktop.systemd1.policy ] || skip "systemd's polkit actions are missing"
  getent passwd polkitd nobody daemon >/dev/null || skip "the users polkitd, nobody and daemon are needed"
  unshare --mount true 2>/dev/null || skip "cannot create a private mount namespace (unshare --mount needs root)"
  exec env ORVEL_PRIVATE_NAMESPACE=1 unshare --mount --propagation private "$0" "$@"
fi

work=$(mktemp -d)
# polkitd drops to its own user and must reach the bus socket in here.
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/rules" "$work/no-rules"
cp "$rules" "$work/rules/"
chown -R polkitd "$work/rules" "$work/no-rules"
mount --bind "$work/rules" /usr/share/polkit-1/rules.d
mount --bind "$work/no-rules" /etc/polkit-1/rules.d
{
  grep -v '^orvel-operators:' /etc/group
  echo "orvel-operators:x:4242:nobody"
} >"$work/group"
mount --bind "$work/group" /etc/group

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
bus=$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1) ||
  skip "no private message bus"
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 <<<"$bus")
pids+=("$(tail -n 1 <<<"$bus")")
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" status org.freedesktop.PolicyKit1 >/dev/null 2>&1 && break
  sleep 0.1
done

setpriv --reuid=nobody --regid=nogroup --init-groups sleep 60 &
operator=$!
pids+=("$operator")
setpriv --reuid=daemon --regid=daemon --init-groups sleep 60 &
other=$!
pids+=("$other")

# 0: allowed without a password; 2: only with an administrator's password.
check() {
  local expected=$1 pid=$2 unit=$3 verb=$4 code=0
  pkcheck -a org.freedesktop.systemd1.manage-units -p "$pid" -d unit "$unit" -d verb "$verb" >"$work/pkcheck" 2>&1 ||
    code=$?
  [ "$code" = "$expected" ] || {
    cat "$work/pkcheck" "$work/polkitd.log" >&2
    fail "$verb of $unit by $(ps -o user= -p "$pid"): pkcheck says $code, expected $expected"
  }
}
check 0 "$operator" OrvelTCPServer.service start
check 0 "$operator" OrvelTCPServer.service stop
check 2 "$operator" OrvelTCPServer.service restart
check 2 "$operator" other.service start
check 2 "$other" OrvelTCPServer.service start
check 2 "$other" OrvelTCPServer.service stop
echo "PASSED"
