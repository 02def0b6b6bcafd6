#!/usr/bin/env bash
# Sets up a fresh machine, builds the game and starts it from the project folder,
# where it finds data/sprites/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIMBREL_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release" --target quimbrel --parallel "$(nproc)" >/dev/null
cd "$root"
exec "$root/build/release/src/quimbrel" "$@"
