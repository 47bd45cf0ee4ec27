# Shared settings for the project's scripts. Source it; do not run it.
# Everything installed or built outside the clone lives under one cache folder.
DUV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DUV_CACHE="${DUV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/duvodedov2}"
DUV_MINGW_PREFIX="$DUV_CACHE/mingw64"
export WINEPREFIX="${WINEPREFIX:-$DUV_CACHE/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$DUV_CACHE"
# The compiler cache (used by the builds when ccache is installed): paths relative to the clone, so that
# every clone of the project shares it.
export CCACHE_DIR="${CCACHE_DIR:-$DUV_CACHE/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$DUV_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-4G}"

duv_log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
