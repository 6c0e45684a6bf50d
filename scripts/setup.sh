#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo tools need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev libtinyxml2-dev
  # Benchmark references only: LZ4 (unpack) and Lua 5.4 (expressions).
  liblz4-dev liblua5.4-dev
  libogg-dev libvorbis-dev libopus-dev libopusfile-dev libvpx-dev libwebm-dev
  # The encoders of tools/media/make_test_media.sh (its outputs are committed; the build only reads them).
  sox vorbis-tools opus-tools ffmpeg mkvtoolnix
  # Benchmark reference only: libyuv (the 4:2:0 to RGBA conversion).
  libyuv-dev
  xvfb xauth libxtst-dev
  # The OpenGL device: entry points, EGL and GL headers, and Mesa's drivers (llvmpipe draws
  # where there is no graphics processor, as in CI).
  libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  clang libclang-rt-14-dev lld
)

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: run as root or install sudo to install: ${packages[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock: wait for it, up to five minutes, rather than fail.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
apt_get() {
  local deadline=$((SECONDS + 300)) status said=0
  while :; do
    status=0
    "${sudo[@]}" apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$errors" && [ "$SECONDS" -lt "$deadline" ]; then
      [ "$said" -eq 1 ] || echo "setup: another install holds the package lock; waiting for it (up to 5 minutes)" >&2
      said=1
      sleep 5
      continue
    fi
    cat "$errors" >&2
    return "$status"
  done
}
apt_get update
apt_get install -y --no-install-recommends "${packages[@]}"
