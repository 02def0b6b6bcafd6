#!/usr/bin/env bash
# Sets up a fresh machine, builds the game, showing the build's progress, and starts
# it from the project folder, where it finds data/sprites/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIMBREL_BENCHMARKS=OFF
cmake --build "$root/build/release" --target quimbrel --parallel "$(nproc)"
cd "$root"
exec "$root/build/release/src/quimbrel" "$@"
