#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test twice: a normal build and
# one with AddressSanitizer and UndefinedBehaviorSanitizer. Window tests run under Xvfb.
# Then fuzzes the REST server's request and query parsing for about a minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/setup.sh"

run_suite() {
  local dir="$1"; shift
  "$root/tools/build.sh" "$dir" -DQUIMBREL_WERROR=ON "$@"
  (cd "$dir" && xvfb-run -a -s "-screen 0 1024x768x24" \
      ctest --output-on-failure --timeout 600 --parallel "$(nproc)")
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUIMBREL_SANITIZE=ON -DQUIMBREL_BENCHMARKS=OFF
"$root/tools/fuzz.sh"
echo "All tests passed."
