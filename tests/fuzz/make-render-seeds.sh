#!/usr/bin/env bash
# Writes the renderer's fuzz seeds from real printer output: a small page of
# text, rules and a grey fill printed by Ghostscript's LaserJet 4 (PCL 5,
# methods 2 and 3), Epson 9-pin (ESC *) and Stylus (ESC/P 2 raster, RLE)
# drivers, and a text job. Run from the repository's root; needs ghostscript.
set -euo pipefail
corpus=tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/page.ps" <<'PS'
%!PS
/Courier findfont 10 scalefont setfont
10 40 moveto (INVOICE 2026/17  qty 12) show
10 25 moveto (price 4.50 total) show
5 5 moveto 130 5 lineto 130 60 lineto stroke
0.5 setgray 100 30 20 20 rectfill
showpage
PS
mkdir -p "$corpus/FuzzRenderPcl" "$corpus/FuzzRenderEscp" "$corpus/FuzzRenderText"
gen() {
  # The Stylus leaves out about 0.7 inch at the page's foot: its page is taller.
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$1" "$2" -dDEVICEWIDTHPOINTS=144 -dDEVICEHEIGHTPOINTS=${4:-72} \
    -dFIXEDMEDIA -sOutputFile="$3" "$work/page.ps"
}
gen ljet4 -r75 "$corpus/FuzzRenderPcl/ljet4-75"
gen ljet4 -r300 "$corpus/FuzzRenderPcl/ljet4-300"
gen epson -r60x72 "$corpus/FuzzRenderEscp/epson"
gen eps9high -r60x216 "$corpus/FuzzRenderEscp/eps9high"
gen st800 -r180 "$corpus/FuzzRenderEscp/st800" 180
printf '\033E\033(17U\033&l8D\033&a5R\033&a10CZa\276\242\210\206\033&d0D line\033&d@\033*c300a20b0P\033&f0S\033*p100x100Y\033(s1P\033(s14VProp\033&f1S\f' \
  > "$corpus/FuzzRenderPcl/text-852"
printf '\033@\033(t\003\000\001\012\000\033t\001\033!\070Bold wide\033!\000\r\n\033S\000sup\033T\0333\044\n\033l\005\033D\012\000\tTab\033*\047\002\000\377\000\377\001\001\001\f' \
  > "$corpus/FuzzRenderEscp/text-852"
# The secondary font, end-of-line wrap and an adaptive (method 5) raster
# block; national letters, vertical tabs, character spacing and 9-pin graphics.
printf '\033E\033)17U\033)s12H\016Za\276\017 \033&s0C\033&a76CWrapped\033*r1A\033*b5M\033*b16W\000\000\001\360\004\000\002\002\000\003\001\377\377\005\000\002\033*rC\f' \
  > "$corpus/FuzzRenderPcl/features"
printf '\033@\033R\002[\\]\033R\000\033 \014AB\033B\003\005\000\013\013Vt\033^\000\002\000\200\200\001\000\f' \
  > "$corpus/FuzzRenderEscp/features"
printf '\033@\033.\002\012\012\001\000\000\044\002\360\343\252\061\002AB\121C\342\343Text\f' \
  > "$corpus/FuzzRenderEscp/tiff"
printf 'INVOICE 2026/17\r\n\tqty 12\tprice 4.50\r\n\fpage two\n' > "$corpus/FuzzRenderText/invoice"
