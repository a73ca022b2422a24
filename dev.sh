#!/usr/bin/env bash
# Quintalark developer entry point.
#   ./dev.sh start   install what is missing, build, start the program with a sample song
#   ./dev.sh test    install what is missing, build, run every test (what CI runs)
#   ./dev.sh bench   build optimised, run the benchmarks in full and the ratios to their
#                    peers (build/release/bench-ratios.txt)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=$(nproc)

install_packages() {  # [package list], scripts/packages.txt by default
  local list=${1:-scripts/packages.txt} want=() missing=()
  mapfile -t want < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure_build() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_benchmarks() {  # dir, extra args
  local dir=$1; shift
  [ -d "$dir/bench" ] || return 0
  for b in "$dir"/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue   # programs only, not CMake's folders
    echo "== benchmark $(basename "$b")"
    "$b" "$@" || return 1
  done
}

run_fuzzer() {  # dir, seconds, name, corpus
  local dir=$1 secs=$2 name=$3 corpus=$4 work rc=0
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  "$dir/fuzz/$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/fuzz/$name-" "$work" 2>"$dir/fuzz/$name.log" || rc=$?
  rm -rf "$work"
  return $rc
}

run_fuzzers() {  # dir, seconds per target: the targets side by side, as many as cores
  local dir=$1 secs=$2 list="$1/fuzz-targets.txt" failed=0
  [ -s "$list" ] || return 0
  local names=() pids=()
  while IFS=$'\t' read -r name corpus; do
    [ -n "$name" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    echo "== fuzz $name (${secs}s)"
    run_fuzzer "$dir" "$secs" "$name" "$corpus" &
    names+=("$name"); pids+=($!)
  done < "$list"
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      tail -50 "$dir/fuzz/${names[$i]}.log"; echo "fuzz target ${names[$i]} failed"; failed=1
    else
      grep -E 'stat::number_of_executed_units' "$dir/fuzz/${names[$i]}.log" | sed "s/^/${names[$i]}: /" || true
    fi
  done
  return $failed
}

cmd=${1:-}
case "$cmd" in
  start)
    install_packages
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DQK_TESTS=OFF -DQK_BENCH=OFF
    app=build/release/Quintalark/quintalark
    if [ -x "$app" ]; then
      exec "$app" "$ROOT/build/release/Quintalark/Samples/Welcome.qkn"
    else
      echo "Everything there is so far is built in build/release/Quintalark; the main program does not exist yet."
    fi
    ;;
  test)
    install_packages
    # Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
    configure_build build/test -DCMAKE_BUILD_TYPE=Debug -DQK_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1 -g"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Each display test starts an X server of its own (cmake/owndisplay.sh).
    # A test that fails is run once more (a program test driven through the
    # X server on a loaded machine can miss its moment); ctest lists it.
    ctest --test-dir build/test -j "$JOBS" --output-on-failure --timeout 300 --repeat until-pass:2
    # The tests that need no display once more, optimised and without
    # sanitizers: that build keeps the song's items in the item pools (32-bit
    # list links), which the sanitizer builds leave out.
    configure_build build/check -DCMAKE_BUILD_TYPE=Release -DQK_TESTS=ON -DQK_BENCH=OFF
    ctest --test-dir build/check -j "$JOBS" --output-on-failure --timeout 300 -LE display
    # The engine tests once more under ThreadSanitizer: the buffer pump on the
    # engine thread against the user-interface calls. Only that test program.
    cmake -S "$ROOT" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQK_TSAN=ON -DQK_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
    cmake --build build/tsan -j "$JOBS" --target engine_tests
    # The soundfont that ctest gives every test (QK_TEST_SOUNDFONT), here too.
    QK_SOUNDFONT="$(sed -n 's/^QK_TEST_SOUNDFONT:FILEPATH=//p' build/tsan/CMakeCache.txt)" \
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$ROOT/cmake/tsan.supp" \
      build/tsan/tests/engine_tests --gtest_brief=1
    # Benchmarks: built above, run once briefly so they keep working (the
    # font library's caches, which it never frees, are no leak of ours).
    LSAN_OPTIONS=suppressions="$ROOT/cmake/lsan-display.supp" \
      run_benchmarks build/test --benchmark_min_time=0.01 >build/test/bench.log 2>&1 || {
      cat build/test/bench.log; echo "a benchmark failed"; exit 1; }
    # Fuzz targets over their seed corpora, a few seconds each (the font
    # library's caches again no leak of ours).
    # Only the fuzz targets and what they link, not the whole program again.
    cmake -S "$ROOT" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQK_FUZZ=ON -DQK_TESTS=OFF -DQK_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
    cmake --build build/fuzz -j "$JOBS" --target $(cut -f1 build/fuzz/fuzz-targets.txt)
    LSAN_OPTIONS=suppressions="$ROOT/cmake/lsan-display.supp" run_fuzzers build/fuzz "${QK_FUZZ_SECONDS:-15}"
    ;;
  bench)
    install_packages
    install_packages scripts/bench-packages.txt   # the peers and the second soundfont
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DQK_TESTS=OFF -DQK_BENCH=ON
    run_benchmarks build/release
    # Each goal as a ratio beside its peer, measured in this run.
    bench/ratios.sh build/release
    ;;
  *)
    echo "usage: $0 start|test|bench" >&2
    exit 2
    ;;
esac
