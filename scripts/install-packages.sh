#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: does nothing when all are present.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(
  cmake ninja-build g++ pkg-config ccache
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-apps xcompmgr
  libsqlite3-dev libjsoncpp-dev libtinyxml2-dev libssl-dev libcurl4-openssl-dev libgtest-dev googletest libbenchmark-dev
  python3 python3-pytest python3-pytest-xdist iproute2 procps openssl
  dpkg-dev tcl
  librsvg2-bin fonts-dejavu-core fonts-nanum
  nsis
  clang libclang-rt-dev llvm clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

duv_log "installing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
