#!/usr/bin/env bash
# Where the renderer puts text, checked in its PDF by poppler's pdftotext:
# hand-made ESC/P and PCL jobs whose words' positions follow from the
# commands' arithmetic. Each word's left edge and baseline must be within
# 1/360 inch (0.2 point) of the expected, and its letters as sent.
#
# The baseline is read as yMax - descent, poppler's box of Courier being its
# descent (0.157 of the size) below the baseline. ESC/P letters are 10.5
# point with the baseline 1/9 inch (8 points) below the print position; PCL
# 10 cpi text is 12 point on the cursor's line; the PCL A4 logical page
# starts 71/300 inch (17.04 points) from the paper's edge.
#
# Usage: text-positions.sh BIN_DIR
set -u
bin=$1
command -v pdftotext >/dev/null || { echo "SKIP: pdftotext (Debian's poppler-utils) is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | language | job (printf format) | word | x | baseline | size, in points
cases=(
  'home|escp|\033@ABC|ABC|0|8|10.5'
  'absolute 120/60|escp|\033@\033$\170\000Word|Word|144|8|10.5'
  'left margin 5 columns|escp|\033@\033l\005\r\nMargin|Margin|36|20|10.5'
  '12 cpi|escp|\033@\033M\033$\074\000AB CD|CD|90|8|10.5'
  'three lines of 36/216|escp|\033@\0333\044\n\n\nLine|Line|0|44|10.5'
  'ESC J 180/216|escp|\033@\033J\264Down|Down|0|68|10.5'
  'ESC ( V 720/360|escp|\033@\033(U\001\000\012\033(V\002\000\320\002Pos|Pos|0|152|10.5'
  'double width|escp|\033@\033W\001AB\033W\000 CD|CD|36|8|10.5'
  'tab stop at 10|escp|\033@\033D\012\000\tTab|Tab|72|8|10.5'
  'condensed|escp|\033@\017AB\022 CD|CD|15.6|8|10.5'
  'ESC/P 852 letters|escp|\033@\033(t\003\000\001\012\000\033t\001Za\276\242\210\206|Zażółć|0|8|10.5'
  'ESC R 2, Germany|escp|\033@\033R\002[\\]{\174}~|ÄÖÜäöüß|0|8|10.5'
  'ESC R 1, then USA|escp|\033@\033R\001@\033R\000@|à@|0|8|10.5'
  'ESC SP 12/120|escp|\033@\033 \014AB C|C|43.2|8|10.5'
  'ESC B stops 3 and 5, VT VT|escp|\033@\033B\003\005\000\013\013Vt|Vt|0|68|10.5'
  'VT without stops|escp|\033@\013Lf|Lf|0|20|10.5'
  'decipoints|pcl|\033E\033&l0E\033&a720h720VPCL|PCL|89.04|72|12'
  'dots|pcl|\033E\033*p300x600YDots|Dots|89.04|180|12'
  'rows and columns|pcl|\033E\033&a10C\033&a5RRow|Row|89.04|105|12'
  '8 lines per inch|pcl|\033E\033&l8D\033&a3RLpi|Lpi|17.04|69.75|12'
  'HMI 10/120|pcl|\033E\033&k10H\033&a4CHmi|Hmi|41.04|45|12'
  'push|pcl|\033E\033&f0S\033&a2000HA\033&f1SB|A|217.04|45|12'
  'pop|pcl|\033E\033&f0S\033&a2000HA\033&f1SB|B|17.04|45|12'
  'PC-852|pcl|\033E\033(17UZa\276\242\210\206 g\251\230l\245|gęślą|67.44|45|12'
  'Windows 1250|pcl|\033E\033(9EZa\277\363\263\346|Zażółć|17.04|45|12'
  'ISO 8859-2|pcl|\033E\033(2Nja\274\361|jaźń|17.04|45|12'
  'end-of-line wrap|pcl|\033E\033&s0C\033&a76CABCD|CD|17.04|57|12'
  'secondary font PC-852|pcl|\033E\033)17U\016Za\276\242\210\206|Zażółć|17.04|45|12'
  'secondary 12 cpi, SI back|pcl|\033E\033)s12H\016AB\017CD|CD|29.04|45|12'
)
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name language job word x baseline size <<<"$entry"
  # shellcheck disable=SC2059 # the job is a printf format on purpose
  printf "$job" > "$work/job"
  "$bin/OrvelServerJobs" "$work/job" all "$work/job.pdf" -PDF -RECORDED -EMULATION="$language" 2>/dev/null
  line=$(pdftotext -bbox "$work/job.pdf" - | grep -F ">$word</word>" | head -1)
  if [ -z "$line" ]; then
    echo "FAIL $name: no word \"$word\" in: $(pdftotext "$work/job.pdf" - | tr '\n' ' ')"
    failed=1
    continue
  fi
  verdict=$(awk -v line="$line" -v x="$x" -v base="$baseline" -v size="$size" 'BEGIN {
    match(line, /xMin="[^"]*"/); xmin = substr(line, RSTART + 6, RLENGTH - 7)
    match(line, /yMax="[^"]*"/); ymax = substr(line, RSTART + 6, RLENGTH - 7)
    got = ymax - 0.157 * size
    ok = (xmin - x < 0.2 && x - xmin < 0.2 && got - base < 0.2 && base - got < 0.2)
    printf "%s x %.3f (%s), baseline %.3f (%s)", ok ? "ok" : "FAIL", xmin, x, got, base }')
  echo "$name: $word $verdict"
  [ "${verdict%% *}" = ok ] || failed=1
done
exit $failed
