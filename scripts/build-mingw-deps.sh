#!/usr/bin/env bash
# Cross-builds SQLite 3, jsoncpp, tinyxml2 and OpenSSL's libcrypto for MinGW-w64 from Debian's source
# packages, into a prefix in the cache outside the clone. Each library is built once; a stamp marks it done.
set -euo pipefail
source "$(dirname "$0")/common.sh"

PREFIX="$DUV_MINGW_PREFIX"
SRC="$DUV_CACHE/mingw-src"
HOST=x86_64-w64-mingw32
CC="$HOST-gcc-posix"
CXX="$HOST-g++-posix"
JOBS="$(nproc)"
STAMP_VERSION=1
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$SRC"

done_stamp() { [ -f "$PREFIX/.stamp-$1-v$STAMP_VERSION" ]; }
mark_done() { touch "$PREFIX/.stamp-$1-v$STAMP_VERSION"; }

# Source entries are derived from the machine's own apt sources, never from a written host name.
enable_source_entries() {
  if apt-get source --print-uris -qq sqlite3 >/dev/null 2>&1; then return; fi
  local changed=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in *-duvsrc.sources) continue ;; esac
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    grep -q 'debian' "$f" || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" > "${f%.sources}-duvsrc.sources"
    changed=1
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' > /etc/apt/sources.list.d/duvsrc.list
    changed=1
  fi
  [ "$changed" = 1 ] && apt-get update -qq
}

# fetch NAME -> prints the unpacked source folder
fetch() {
  local name=$1 dir
  dir=$(find "$SRC/$name" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1 || true)
  if [ -z "$dir" ]; then
    enable_source_entries
    rm -rf "$SRC/$name"; mkdir -p "$SRC/$name"
    # A security update's Debian files can be missing from the mirror while its upstream tarball is
    # there: then the upstream tarball alone is unpacked (no Debian patch is needed for these builds).
    (cd "$SRC/$name" && apt-get source -qq "$name" >/dev/null 2>&1) || true
    dir=$(find "$SRC/$name" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    if [ -z "$dir" ]; then
      local orig; orig=$(find "$SRC/$name" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -n 1)
      [ -n "$orig" ] || { duv_log "could not fetch the source of $name"; return 1; }
      mkdir -p "$SRC/$name/src" && tar -xf "$orig" -C "$SRC/$name/src" --strip-components=1
      dir="$SRC/$name/src"
    fi
  fi
  printf '%s\n' "$dir"
}

build_sqlite() {
  done_stamp sqlite && return
  duv_log "cross-building SQLite"
  local src; src=$(fetch sqlite3) || return 1
  local b="$SRC/sqlite-build"; rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$src/configure" >/dev/null && make -s sqlite3.c >/dev/null)
  "$CC" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  "$HOST-ar" rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null || cp "$b/sqlite3.h" "$PREFIX/include/"
  mark_done sqlite
}

build_jsoncpp() {
  done_stamp jsoncpp && return
  duv_log "cross-building jsoncpp"
  local src; src=$(fetch libjsoncpp) || return 1
  local b="$SRC/jsoncpp-build"; rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$DUV_ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DJSONCPP_WITH_EXAMPLE=OFF >/dev/null
  cmake --build "$b" >/dev/null
  cmake --install "$b" >/dev/null
  mark_done jsoncpp
}

# tinyxml2 is one source file; its parser refuses documents nested deeper than its depth limit.
build_tinyxml2() {
  done_stamp tinyxml2 && return
  duv_log "cross-building tinyxml2"
  local src; src=$(fetch tinyxml2) || return 1
  local b="$SRC/tinyxml2-build"; rm -rf "$b"; mkdir -p "$b"
  "$CXX" -O2 -c "$src/tinyxml2.cpp" -o "$b/tinyxml2.o"
  "$HOST-ar" rcs "$b/libtinyxml2.a" "$b/tinyxml2.o"
  # Put in place whole, so that a build of another clone never sees half a library.
  cp "$src/tinyxml2.h" "$PREFIX/include/tinyxml2.h.new" && mv -f "$PREFIX/include/tinyxml2.h.new" "$PREFIX/include/tinyxml2.h"
  cp "$b/libtinyxml2.a" "$PREFIX/lib/libtinyxml2.a.new" && mv -f "$PREFIX/lib/libtinyxml2.a.new" "$PREFIX/lib/libtinyxml2.a"
  mark_done tinyxml2
}

build_crypto() {
  done_stamp crypto && return
  duv_log "cross-building OpenSSL libcrypto (about 3 minutes)"
  local src; src=$(fetch openssl) || return 1
  local b="$SRC/openssl-build"; rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$src/Configure" mingw64 no-shared no-asm no-tests no-ssl no-tls no-dtls no-engine no-legacy \
      --cross-compile-prefix="$HOST-" --prefix="$PREFIX" --libdir=lib CC=gcc-posix CXX=g++-posix >/dev/null &&
   make -s -j"$JOBS" build_generated >/dev/null && make -s -j"$JOBS" libcrypto.a >/dev/null)
  cp "$b/libcrypto.a" "$PREFIX/lib/"
  mkdir -p "$PREFIX/include/openssl"
  cp "$src"/include/openssl/*.h "$PREFIX/include/openssl/"
  cp "$b"/include/openssl/*.h "$PREFIX/include/openssl/"
  mark_done crypto
}

build_sqlite
build_jsoncpp
build_tinyxml2
build_crypto
