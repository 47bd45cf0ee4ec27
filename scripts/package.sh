#!/usr/bin/env bash
# Builds the Windows installer: build/package/DuvOdedov2-Setup-<VERSION>.exe (makensis, Debian nsis),
# from the program and the language libraries of the windows build. VERSION is the top CMakeLists.txt's
# project VERSION.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"

command -v makensis >/dev/null || { duv_log "makensis is missing (Debian package nsis): ./x setup"; exit 1; }
version=$(sed -nE 's/^project\(duvodedov2 VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { duv_log "no project VERSION in CMakeLists.txt"; exit 1; }

build_dir="$DUV_ROOT/build/windows"
if [ ! -f "$build_dir/build.ninja" ]; then cmake --preset windows >/dev/null; fi
cmake --build "$build_dir" -j"${DUV_JOBS:-$(nproc)}" --target DuvOdedov2 lang_en lang_ko
for file in "$build_dir/app/DuvOdedov2.exe" "$build_dir/lang/en.dll"; do
  [ -f "$file" ] || { duv_log "$file is missing"; exit 1; }
done

out_dir="$DUV_ROOT/build/package"
out_file="$out_dir/DuvOdedov2-Setup-$version.exe"
mkdir -p "$out_dir"
# makensis takes Windows-style paths in File commands; "/" works as well as "\" on its Linux build.
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DBUILD_DIR="$build_dir" -DOUT_FILE="$out_file" \
  installer/duvodedov2.nsi
duv_log "installer: $out_file"
