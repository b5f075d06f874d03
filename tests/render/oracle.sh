#!/usr/bin/env bash
# The renderer against Ghostscript: each document in oracle/ is printed by
# gs to a printer's language, the device file is rendered here at the
# device's resolution, and the page is compared with gs's own 1-bit
# rasterisation of the document (pbmraw) at that resolution.
#
# A device prints from its first printable dot, which the device file does
# not carry: gs leaves the left and top margins of the printer out, and the
# LaserJet file's registration (-180 decipoints left, 36 down) moves the page
# against the A4 logical page (71/300 inch from the edge, not 1/4 inch).
# So the renderer's page sits at a fixed offset from gs's: DX,DY pixels for
# the LaserJet, and for the Epsons the gs page is rasterised with the
# margin as PageOffset so that its halftone cells fall where the driver's did.
#
# Usage: oracle.sh BIN_DIR DOCUMENT_DIR
set -u
bin=$1
docs=$2
command -v gs >/dev/null || { echo "SKIP: Ghostscript (gs, Debian's ghostscript) is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# device, resolution, how the gs page is aligned (shift DX DY, or offset X Y in points),
# and per document the most pixels that may differ (0: the same bits), with the reason below.
cases=(
  "ljet4 600x600 shift:-8:30   text=0 table=0 picture=0"
  "ljet4 300x300 shift:-4:15   text=0 table=0 picture=0"
  "eps9high 240x216 offset:-14.4:0   text=0 table=0 picture=0"
  "epson 240x72 offset:-18:-29   text=0 table=380 picture=1502"
  "st800 360x360 shift:-87:-244   text=14216 table=81084 picture=276959"
)
# epson: in the table, one row of 380 dots at the foot of the shaded cells,
#   which gs's 240x72 driver fills one row apart from pbmraw; in the picture,
#   1502 dots scattered over the shapes' edges and the sampled image, not
#   traced further. Text is the same bits.
# st800: the Stylus driver renders in 8 bits and dithers by error diffusion
#   where pbmraw uses halftone cells, so its grey areas differ all over, and
#   its letters are drawn a dot apart in places (the stems of "H" in the text).
failed=0
for entry in "${cases[@]}"; do
  read -r device resolution align limits <<<"$entry"
  IFS=: read -r how ax ay <<<"$align"
  for limit in $limits; do
    doc=${limit%%=*}
    allowed=${limit#*=}
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$device" -r"$resolution" -sPAPERSIZE=a4 \
      -sOutputFile="$work/$doc.prn" "$docs/$doc.ps" || { echo "gs failed on $doc for $device"; failed=1; continue; }
    if [ "$how" = offset ]; then
      gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r"$resolution" -sPAPERSIZE=a4 -sOutputFile="$work/gs.pbm" \
        -c "<</PageOffset [$ax $ay]>> setpagedevice" -f "$docs/$doc.ps"
      dx=0 dy=0
    else
      gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r"$resolution" -sPAPERSIZE=a4 -sOutputFile="$work/gs.pbm" "$docs/$doc.ps"
      dx=$((-ax)) dy=$((-ay))
    fi
    "$bin/OrvelServerJobs" "$work/$doc.prn" all "$work/ours.pbm" -PBM -DPI="$resolution" -RECORDED 2>/dev/null || { echo "render failed: $doc $device"; failed=1; continue; }
    result=$("$bin/PbmCompare" "$work/gs.pbm" "$work/ours-1.pbm" "$dx" "$dy")
    count=${result%% *}
    echo "$device $resolution $doc: $result (at most $allowed)"
    [ "$count" -le "$allowed" ] || failed=1
  done
done
exit $failed
