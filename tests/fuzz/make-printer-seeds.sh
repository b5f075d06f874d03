#!/usr/bin/env bash
# Writes the viewer's fuzz seeds from real printer output: a small page
# rendered by Ghostscript's Epson, LaserJet and PCL XL drivers, sent through
# the capture service (OrvelServerService, built in build/release) so that
# the printout and its job index are the service's own. Run from the
# repository's root; needs ghostscript and python3.
set -euo pipefail
root=$(pwd)
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT
cat > "$work/page.ps" <<'PS'
%!PS
/Courier findfont 10 scalefont setfont
10 40 moveto (INVOICE 2026/17  qty 12) show
10 25 moveto (price 4.50 total) show
5 5 moveto 130 5 lineto 130 60 lineto stroke
showpage
PS
for device in epson eps9high escp ljet4 pxlmono; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$device -r60 -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=72 \
    -dFIXEDMEDIA -sOutputFile="$work/$device.prn" "$work/page.ps"
done
cp "$root/build/release/bin/OrvelServerService" "$work/"
printf '[Communication]\r\nPortMin=6008\r\nPortMax=6009\r\nCreateLog=1\r\n' > "$work/OrvelServerService.ini"
(cd "$work" && ./OrvelServerService -CONSOLE >/dev/null 2>&1) &
service=$!
sleep 1
for device in ljet4 epson pxlmono ljet4; do
  python3 -c "import socket,sys; s=socket.create_connection(('127.0.0.1',6008)); s.sendall(open(sys.argv[1],'rb').read()); s.close()" "$work/$device.prn"
  sleep 0.5
done
# The same output again on port 6009 in small writes with pauses, so that
# the service reads it in many chunks and adds many line ends.
for device in ljet4 epson pxlmono escp; do
  python3 - "$work/$device.prn" <<'PY'
import socket, sys, time
data = open(sys.argv[1], 'rb').read()
s = socket.create_connection(('127.0.0.1', 6009))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
sizes = [1, 300, 7, 1460, 64, 513]
at = 0
while at < len(data):
    size = sizes[at % len(sizes)]
    s.sendall(data[at:at + size]); at += size; time.sleep(0.01)
s.close()
PY
  sleep 0.5
done
sleep 1
python3 - "$work" "$root/tests/fuzz/corpus" <<'PY'
import struct, sys
work, corpus = sys.argv[1], sys.argv[2]
read = lambda name: open(f'{work}/{name}', 'rb').read()
printout, jobs = read('06008.mon'), read('06008.jobs')
# Text model: code page (index % 5) and escape tokens (0x80), first column, column count.
for device, head in {'epson': (0x80, 0, 40), 'eps9high': (0x82, 8, 63), 'escp': (0x84, 3, 20),
                     'ljet4': (0x80, 30, 63), 'pxlmono': (0x04, 0, 63)}.items():
    open(f'{corpus}/FuzzTextModel/{device}', 'wb').write(bytes(head) + read(f'{device}.prn'))
open(f'{corpus}/FuzzTextModel/printout', 'wb').write(bytes([0x80, 12, 63]) + printout)
# Search: code page and Match case (0x80), needle length, start; the needle's characters; the text.
needle = lambda text: b''.join(bytes([1, ord(c)]) for c in text)
open(f'{corpus}/FuzzTextSearch/pjl', 'wb').write(bytes([0x00, 3, 0]) + needle('pjl') + read('pxlmono.prn'))
open(f'{corpus}/FuzzTextSearch/pcl-case', 'wb').write(bytes([0x80, 2, 40]) + needle('&l') + read('ljet4.prn'))
open(f'{corpus}/FuzzTextSearch/utf8', 'wb').write(bytes([0x04, 3, 0]) + needle('ESC') + read('escp.prn'))
# Job index: the printout's size, then the index.
open(f'{corpus}/FuzzJobIndex/printout', 'wb').write(struct.pack('<Q', len(printout)) + jobs)
open(f'{corpus}/FuzzJobIndex/shorter-printout', 'wb').write(struct.pack('<Q', 2400) + jobs)
# Job records: the piece size less one, the record's length, the record
# lines before a job's line, then the job's bytes in the printout.
printout, lines = read('06009.mon'), read('06009.jobs').split(b'\r\n')
record, devices = b'', iter(['ljet4', 'epson', 'pxlmono', 'escp'])
for line in lines[1:]:
    if line.startswith(b'+'):
        record += line + b'\r\n'
        continue
    if not line:
        continue
    f = line.split(b'\t')
    start, end = int(f[0]), int(f[1])
    open(f'{corpus}/FuzzJobRecord/{next(devices)}', 'wb').write(bytes([255]) + struct.pack('<H', len(record)) + record +
                                                      printout[start:end])
    record = b''
# Server log records: entries of a control byte (1 AddRecord, 2 no time
# stamp, 4 place reported, 8 queued before the writer opens), two bytes of
# length and the text; the printout's records and the event log's lines.
entry = lambda control, text: bytes([control]) + struct.pack('<H', len(text)) + text
records = [piece + b'\r\n' for piece in printout.split(b'\r\n')[:-1]]
events = [line[27:] + b'\r\n' for line in read('06009.log').split(b'\r\n')[:-1]]
open(f'{corpus}/FuzzServerLogRecord/printout', 'wb').write(
    b''.join(entry(1 | 2 | (4 if i in (0, len(records) - 1) else 0), r) for i, r in enumerate(records)))
open(f'{corpus}/FuzzServerLogRecord/events', 'wb').write(
    b''.join(entry(8 if i < 2 else 4 * (i % 2), e if i % 3 else e[:-2]) for i, e in enumerate(events)))
PY
