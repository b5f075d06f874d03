# Shared by the project's scripts: where things are, and installing the Debian
# packages a step needs when they are missing.

ORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ORVEL_ROOT

# Installs the packages that are not installed yet; quiet when all are there.
orvel_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

ORVEL_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
  libasio-dev libsystemd-dev libxxhash-dev qt6-base-dev zlib1g-dev
  fonts-urw-base35)

# Configures and builds one build tree: orvel_build DIR [cmake options...];
# only the targets in ORVEL_BUILD_TARGETS when it is set. Configuring again is
# quick and picks up changed options. The project's own builds treat every
# warning as an error.
orvel_build() {
  local dir=$1
  shift
  cmake -S "$ORVEL_ROOT" -B "$dir" -G Ninja -DORVEL_WERROR=ON "$@" >/dev/null
  # shellcheck disable=SC2086 # a list of target names
  cmake --build "$dir" ${ORVEL_BUILD_TARGETS:+--target $ORVEL_BUILD_TARGETS} >&2
}
