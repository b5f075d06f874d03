#!/usr/bin/env bash
# The system's unit of the service keeps systemd's exposure rating at 2.0 or
# below ("OK"), as the package installs it and as -INSTALL writes it.
#
#   unit-exposure-test.sh UNIT_PROGRAM
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../lib/test-common.sh"
command -v systemd-analyze >/dev/null || skip "systemd-analyze is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" /var/lib/orvel-server/OrvelServerService >"$work/OrvelTCPServer.service"
systemd-analyze verify --man=no "$work/OrvelTCPServer.service" 2>"$work/verify" || true
if grep -v 'is not executable\|No such file' "$work/verify" | grep .; then
  fail "systemd finds fault with the unit"
fi
systemd-analyze security --offline=yes --threshold=20 "$work/OrvelTCPServer.service" | tail -n 1
