#!/usr/bin/env bash
# Sets up a fresh machine, builds the game and starts it from the project folder,
# where it finds data/sprites/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DQUIMBREL_BENCHMARKS=OFF >/dev/null
cd "$root"
exec "$root/build/release/src/quimbrel" "$@"
