#!/usr/bin/env bash
# The PDF of each job in jobs/ must be the same bytes on every system: the
# SHA-256 sums in pdf-bytes.sha256 were taken from the Linux build, and the
# Windows build, run under Wine, must give the same. After a deliberate change
# of the PDF, write the sums anew with: pdf-bytes.sh BIN_DIR --update
#
# Usage: pdf-bytes.sh BIN_DIR [--update] (the environment's ORVEL_EMULATOR,
# e.g. wine, runs the program)
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$bin/OrvelServerJobs
[ -e "$program.exe" ] && program=$program.exe
: > "$work/sums"
for job in "$here"/jobs/*; do
  name=$(basename "$job")
  # shellcheck disable=SC2086 # the emulator may be a command with arguments
  ${ORVEL_EMULATOR:-} "$program" "$job" all "$work/$name.pdf" -PDF -RECORDED 2>/dev/null || { echo "FAIL $name: not rendered"; exit 1; }
  (cd "$work" && sha256sum "$name.pdf") >> "$work/sums"
done
if [ "${2:-}" = --update ]; then
  cp "$work/sums" "$here/pdf-bytes.sha256"
  exit 0
fi
diff "$here/pdf-bytes.sha256" "$work/sums" && echo "the same PDF bytes for $(wc -l < "$work/sums") jobs"
