#!/usr/bin/env bash
# The C and C++ sources against .clang-format: format.sh --check lists what differs (and fails), format.sh
# rewrites the files in place. Only files git tracks; the third-party code built from Debian's sources is
# not in the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  exec clang-format --dry-run -Werror "${files[@]}"
fi
clang-format -i "${files[@]}"
