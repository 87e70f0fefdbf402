#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up (missing Debian packages), build, and every test through CTest; then the same suite built
# with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/, and, when clang and libFuzzer
# are installed, a one-minute run of the metadata-reader fuzz target and a shorter one of the EC
# packet reader's; last, the format check of every C++ source. Every stage runs; the script fails
# when any of them failed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export QT_QPA_PLATFORM=offscreen
failed=()

"$ROOT/scripts/setup.sh" "$ROOT/build"
(cd "$ROOT/build" && ctest --output-on-failure --timeout 600 -j4) || failed+=("tests")

# Sanitizers. Any finding ends the process with an error, so CTest sees it as a failure.
# The one leak suppression (tests/reliability/lsan.supp) is for a system library's buffer that
# lives until exit; nothing of ours is suppressed.
echo "== sanitizer build (build-asan/)"
if "$ROOT/scripts/setup.sh" "$ROOT/build-asan" -DVELLAMOR_SANITIZE=ON; then
  (
    cd "$ROOT/build-asan"
    export ASAN_OPTIONS="detect_leaks=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/reliability/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --output-on-failure --timeout 900 -j4
  ) || failed+=("sanitizer tests")
else
  failed+=("sanitizer build")
fi

# Fuzzing the metadata reader for about a minute; skipped quietly without clang/libFuzzer.
CLANGXX="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -n "$CLANGXX" ]] && ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "== fuzzing the metadata parser for 60 s"
  if cmake -S "$ROOT/fuzz" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER="$CLANGXX" >/dev/null &&
     cmake --build "$ROOT/build-fuzz" >/dev/null; then
    corpus="$(mktemp -d)"
    # A crash leaves its input in build-fuzz/ (crash-*, leak-*, timeout-*).
    if ! "$ROOT/build-fuzz/fuzz_metparser" -max_total_time=60 -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$ROOT/build-fuzz/" "$corpus" "$ROOT/tests/data/fuzz/seeds" \
         > "$ROOT/build-fuzz/last-run.log" 2>&1; then
      tail -40 "$ROOT/build-fuzz/last-run.log"
      failed+=("fuzzing")
    else
      grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$ROOT/build-fuzz/last-run.log" || true
    fi
    rm -rf "$corpus"
    # The EC packet reader (what an aMule daemon sends) for a shorter while.
    echo "== fuzzing the EC packet reader for 20 s"
    corpus="$(mktemp -d)"
    if ! "$ROOT/build-fuzz/fuzz_ecpacket" -max_total_time=20 -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$ROOT/build-fuzz/" "$corpus" "$ROOT/tests/data/fuzz/ec-seeds" \
         > "$ROOT/build-fuzz/last-run-ec.log" 2>&1; then
      tail -40 "$ROOT/build-fuzz/last-run-ec.log"
      failed+=("fuzzing EC")
    else
      grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$ROOT/build-fuzz/last-run-ec.log" || true
    fi
    rm -rf "$corpus"
  else
    failed+=("fuzz build")
  fi
fi

echo "== format (.clang-format)"
"$ROOT/scripts/checkformat.sh" || failed+=("format")

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All stages passed."
