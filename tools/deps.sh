# Debian packages the project needs, and the check that installs them. Sourced by the README's
# two commands; not run on its own.

# Building and running the game.
HAULROAD_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev nlohmann-json3-dev libglm-dev libbullet-dev
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev fonts-dejavu-core
)
# Building and running the tests and benchmarks, on top of the above.
HAULROAD_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev clang-format
  xvfb xauth libgl1-mesa-dri
)

# ensure_packages PKG...: installs the missing ones when run as root; otherwise prints the one
# command that would, and fails.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
}
