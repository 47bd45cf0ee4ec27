# Shared settings for the project's scripts. Source it; do not run it.
# Everything installed or built outside the clone lives under one cache folder.
DUV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DUV_CACHE="${DUV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/duvodedov2}"
DUV_MINGW_PREFIX="$DUV_CACHE/mingw64"
export WINEPREFIX="${WINEPREFIX:-$DUV_CACHE/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$DUV_CACHE"

duv_log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
