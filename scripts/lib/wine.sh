# Running the Windows build under Wine, on a virtual X server of its own.
# Sourced after common.sh.

# locales: the Polish locale that gives Wine the ANSI code page 1250.
ORVEL_WINE_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64 xvfb fonts-wine locales libz-mingw-w64-dev)

# Starts a fresh 64-bit Wine prefix in DIR and keeps its session alive (a
# persistent wineserver) until orvel_wine_end: without it every program
# pays Wine's start-up again, and a service dies with the last Wine command.
# WINEPREFIX is always exported, so that nothing falls back to ~/.wine.
# Windows are drawn on a virtual X server of the session's own (DISPLAY),
# inside Wine's virtual desktop.
orvel_wine_start() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  # A server left from an earlier run on this prefix would outlive its
  # removal and keep its own service manager running beside the new one.
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  orvel_wine_display
  # The prefix is made and left to settle first: a persistent server started
  # before wineboot ends up with two service managers, which answer a
  # client's requests in turn, so a service registered with one is unknown
  # to the other.
  wineboot --init >/dev/null 2>&1
  wineserver -w
  orvel_wine_desktop
  wineserver -p
  # The session's own programs (service manager, devices) start with the
  # first program; started here, they cost no test its time-out. Wine keeps
  # no event log: it prints each error entry as an err:eventlog line, which
  # the services write to the service manager's standard error, kept in
  # $WINEPREFIX/eventlog.txt.
  WINEDEBUG=-all,err+eventlog wine cmd /c exit >/dev/null 2>"$WINEPREFIX/eventlog.txt"
  orvel_wine_keep_desktop
}

# A program that waits on an input held open by this shell keeps the
# desktop open for the whole session: a desktop closes shortly after its
# last program, and one made again by a program without a display could show
# no windows at all.
orvel_wine_keep_desktop() {
  local fifo=$WINEPREFIX/.keeper
  mkfifo "$fifo"
  wine cmd <"$fifo" >/dev/null 2>&1 &
  exec {ORVEL_WINE_KEEPER}>"$fifo"
  rm -f "$fifo"
}

# A virtual X server for the session's windows, exported as DISPLAY and
# ORVEL_WINE_DISPLAY (tests/lib/wine-test.sh hands it on only to the
# tests of windows); ended by orvel_wine_end. The desktop is made by the
# session's first program, with that program's display; a later program
# without a display cannot show a window, and its message boxes return at
# once.
orvel_wine_display() {
  [ -z "${ORVEL_XVFB_PID:-}" ] || kill "$ORVEL_XVFB_PID" 2>/dev/null || true
  local fifo=$WINEPREFIX/.display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  ORVEL_XVFB_PID=$!
  read -r ORVEL_WINE_DISPLAY <"$fifo"
  rm -f "$fifo"
  export ORVEL_WINE_DISPLAY=":$ORVEL_WINE_DISPLAY" DISPLAY=":$ORVEL_WINE_DISPLAY"
}

# Windows go into Wine's virtual desktop: without a window manager Wine
# waits about 2 s whenever a top-level window is hidden or destroyed, and
# the desktop draws the title bars. It is read when the session starts, so
# the session that wrote it is ended. Wine reads Debian's fonts only from
# the prefix's own font folder.
orvel_wine_desktop() {
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

orvel_wine_end() {
  if [ -n "${ORVEL_WINE_KEEPER:-}" ]; then
    exec {ORVEL_WINE_KEEPER}>&-
    ORVEL_WINE_KEEPER=
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "${ORVEL_XVFB_PID:-}" ]; then
    kill "$ORVEL_XVFB_PID" 2>/dev/null || true
    wait "$ORVEL_XVFB_PID" 2>/dev/null || true
    ORVEL_XVFB_PID=
  fi
}

# Makes the ZIP for Windows users from the built Windows tree in DIR
# (DIR/OrvelServer-<version>-win64.zip, an older one removed) and prints its
# path.
orvel_windows_zip() {
  local dir=$1
  rm -f "$dir"/OrvelServer-*-win64.zip
  (cd "$dir" && cpack -G ZIP >/dev/null)
  ls "$dir"/OrvelServer-*-win64.zip
}

# Configures and builds the Windows tree in DIR with the MinGW-w64 toolchain.
orvel_build_windows() {
  local dir=$1
  shift
  orvel_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ORVEL_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVEL_WITH_MANAGER=ON -DORVEL_WITH_BENCH=OFF "$@"
}
