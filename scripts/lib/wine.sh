# Running the Windows build under Wine, headless. Sourced after common.sh.

ORVEL_WINE_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64)

# Starts a fresh 64-bit Wine prefix in DIR and keeps its session alive (a
# persistent wineserver) until orvel_wine_end: without it every program
# pays Wine's start-up again, and a service dies with the last Wine command.
# WINEPREFIX is always exported, so that nothing falls back to ~/.wine.
orvel_wine_start() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  unset DISPLAY
  # A server left from an earlier run on this prefix would outlive its
  # removal and keep its own service manager running beside the new one.
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # The prefix is made and left to settle first: a persistent server started
  # before wineboot ends up with two service managers, which answer a
  # client's requests in turn, so a service registered with one is unknown
  # to the other.
  wineboot --init >/dev/null 2>&1
  wineserver -w
  wineserver -p
  # The session's own programs (service manager, devices) start with the
  # first program; started here, they cost no test its time-out.
  wine cmd /c exit >/dev/null 2>&1
}

orvel_wine_end() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Configures and builds the Windows tree in DIR with the MinGW-w64 toolchain.
orvel_build_windows() {
  local dir=$1
  shift
  orvel_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ORVEL_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVEL_WITH_MANAGER=ON -DORVEL_WITH_BENCH=OFF "$@"
}
