#!/usr/bin/env bash
# Installs what the project needs (Debian 12 packages), builds it, and then
#   run   - runs the host stand-in on the embedded host database: its window
#           where a display exists, else the headless demo of every road
#   test  - runs every test (headless)
#   build - stops after the build
# Safe to run again: installing is skipped when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-build}"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n
  libsqlite3-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei fonts-arphic-ukai fonts-arphic-uming
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir="${KV_BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

# Tests and the headless demo run offscreen; the window needs a display.
case "$what" in
  build) ;;
  test)
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    cd "$build_dir"
    ctest --output-on-failure --no-tests=error -j"$(nproc)"
    ;;
  run)
    db="${KV_DEMO_DB:-$build_dir/demo/host.db}"
    mkdir -p "$(dirname "$db")"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
      exec "$build_dir/host/kvhost" gui --db "$db"
    fi
    export QT_QPA_PLATFORM=offscreen
    exec "$build_dir/host/kvhost" demo all --db "$db"
    ;;
  *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
