#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the normal build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the thread and sound tests under
# ThreadSanitizer, then each fuzzer for a short, bounded time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$VELMORA_ROOT"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"

bash scripts/setup.sh
export VELMORA_SKIP_SETUP=1  # checked once; build.sh need not check again

echo "=== build and test (RelWithDebInfo)"
bash scripts/build.sh build
ctest --test-dir build -j2 --output-on-failure --timeout 600

echo "=== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$VELMORA_ROOT/scripts/lsan.supp"
BUILD_TYPE=Debug bash scripts/build.sh build-asan -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF -DVELMORA_ASSETS=OFF
# The generators are build tools; the instrumented program reads the same pack the normal build made.
cp build/bin/velmora.dat build-asan/bin/velmora.dat
# The soak watches memory growth and runs in the normal build; the whole show with seeks
# runs here among the fault tests.
# The scene tool's render runs, started by these tests through a pipe, now and then trip
# LeakSanitizer's own tracer at exit, after the run has passed ("Tracer caught signal 11"
# while it reads a thread's dynamic TLS, a fault of the sanitizer runtime; seen in two of
# these tests so far): they run with every check but the leak check, on their own.
tracer_trips='^(ImportRenderTest|RenderToolTest)\.'
ctest --test-dir build-asan -j2 --output-on-failure --timeout 900 -LE soak -E "$tracer_trips"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --test-dir build-asan -j2 --output-on-failure --timeout 900 \
  -R "$tracer_trips"

echo "=== thread and sound tests under ThreadSanitizer"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$VELMORA_ROOT/scripts/tsan.supp"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE_THREAD=ON \
  -DVELMORA_BENCH=OFF -DVELMORA_ASSETS=OFF
# Only what the tests labelled "thread" need: the thread service, the music player, the
# studio's server, and the executable for the seeks made while the music streams.
cmake --build build-tsan -j2 --target base_tests sound_tests soak_tests tools_studio_server_tests
cp build/bin/velmora.dat build-tsan/bin/velmora.dat
ctest --test-dir build-tsan -j2 --output-on-failure --timeout 900 -L thread
unset TSAN_OPTIONS

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "=== fuzzers, ${FUZZ_SECONDS}s each"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF \
    -DVELMORA_BENCH=OFF -DVELMORA_ASSETS=OFF
  targets=()
  for source in fuzz/*.cpp; do targets+=("fuzz_$(basename "$source" .cpp)"); done
  cmake --build build-fuzz -j2 --target "${targets[@]}"
  bash scripts/fuzz-seeds.sh build build-fuzz/seeds
  for name in "${targets[@]}"; do
    # Absolute paths: a harness may change its working directory.
    corpus="$VELMORA_ROOT/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="$VELMORA_ROOT/build-fuzz/seeds/${name#fuzz_}"
    echo "--- $name"
    "build-fuzz/bin/$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 | tail -n 12
  done
fi
echo "=== all tests passed"
