#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each one for a
# bounded time over its corpus (ecs/fuzz/corpus/<name>), failing on the first crash.
#   tools/fuzz.sh [seconds per target]      (default: $FUZZ_SECONDS or 15; four targets)
# New inputs the fuzzer finds go to build/fuzz/found/<name>, not into the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-15}}"
dir="$root/build/fuzz"

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUIMBREL_FUZZ=ON -DQUIMBREL_WERROR=ON -DQUIMBREL_BENCHMARKS=OFF >/dev/null

# name:corpus:dictionary
targets=(query_parser:query:query.dict http_request:http:http.dict rest_routes:routes:routes.dict
         query_world:expressions:world.dict)
names=()
for entry in "${targets[@]}"; do names+=("fuzz_${entry%%:*}"); done
cmake --build "$dir" --parallel "$(nproc)" --target "${names[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for entry in "${targets[@]}"; do
  IFS=: read -r name corpus dictionary <<<"$entry"
  found="$dir/found/$corpus"
  mkdir -p "$found"
  echo "fuzz_$name: ${seconds}s"
  (cd "$dir" && "$dir/ecs/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
      -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/ecs/fuzz/$dictionary" \
      "$found" "$root/ecs/fuzz/corpus/$corpus")
done
echo "Fuzzing found nothing."
