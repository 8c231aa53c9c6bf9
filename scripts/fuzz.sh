#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# Builds the fuzz targets (clang with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer) and runs them one after another, each from its seed corpus in
# fuzz/corpus/<target>/. Prints how many executions each ran; a finding stops
# the run with the fuzzer's report and the input in build/fuzz-artifacts/.
#
#   scripts/fuzz.sh [--time SECONDS | --runs N | --ci] [--build DIR] [TARGET...]
#   scripts/fuzz.sh --schedules N [--seed S] [--build DIR]
#
#   --time SECONDS  run each target this long (default 600)
#   --runs N        run each target for N executions
#   --ci            the short fixed run of each target that the test run makes
#   --build DIR     use this build directory, configured with -DTALVEN_FUZZ=ON
#                   (default: build/fuzz, an optimised build made here)
#   TARGET...       only these targets (default: every fuzz/*_fuzz.cpp)
#   --schedules N   instead of the fuzz targets, N fault schedules of each
#                   reader kind (tests/posix/fault_schedule_test.cpp), seeds counting
#                   up from S (default: a random one, printed), in talven_tests
#                   of --build DIR (default: build/schedules, an optimised
#                   build with AddressSanitizer and UndefinedBehaviorSanitizer
#                   made here); a failing schedule prints its seed and its run
#
# Inputs that reach new code are kept in build/fuzz-corpus/<target>/ and
# picked up again by the next run (not with --ci, which starts afresh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Executions per target for --ci: about 20 seconds each in the Debug
# sanitizer build on a 2-core machine.
declare -A ci_runs=(
  [atr_fuzz]=15000
  [card_image_fuzz]=200000
  [device_name_fuzz]=2500000
  [hid_descriptor_fuzz]=800000
  [hid_reports_fuzz]=75000
  [reader_names_fuzz]=200000
  [script_fuzz]=60000
  [serial_exchange_fuzz]=130000
  [trace_line_fuzz]=18000
  [transmit_fuzz]=140000
)

mode=time
amount=600
build=""
seed=""
targets=()
while (($#)); do
  case $1 in
    --time) mode=time; amount=$2; shift 2 ;;
    --runs) mode=runs; amount=$2; shift 2 ;;
    --ci) mode=ci; shift ;;
    --schedules) mode=schedules; amount=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [[ $mode == schedules ]]; then
  if [[ -z $build ]]; then
    build=$root/build/schedules
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTALVEN_SANITIZE=ON \
      -DTALVEN_TESTS=ON -DTALVEN_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target talven_tests >/dev/null
  seed=${seed:-$(( (RANDOM << 15 | RANDOM) + 1 ))}
  echo "fault schedules: $amount of each reader kind from seed $seed"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  start=$SECONDS
  if ! TALVEN_SIM_SEED=$seed TALVEN_SIM_SCHEDULES=$amount "$build/tests/talven_tests" \
      --gtest_brief=1 --gtest_filter='FaultSchedules.SerialReaders:FaultSchedules.HidReaders'; then
    echo "fault schedules: failing schedules among seeds $seed to $((seed + amount - 1))" >&2
    exit 1
  fi
  echo "fault schedules: all passed in $((SECONDS - start)) seconds"
  exit 0
fi

if [[ -z $build ]]; then
  build=$root/build/fuzz
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTALVEN_SANITIZE=ON \
    -DTALVEN_FUZZ=ON -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

artifacts=$root/build/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d /tmp/talven-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

printf '%-22s %12s %8s\n' target executions seconds
for target in "${targets[@]}"; do
  case $mode in
    time) limit=(-max_total_time="$amount") ;;
    runs) limit=(-runs="$amount") ;;
    ci) limit=(-runs="${ci_runs[$target]:-100000}") ;;
  esac
  if [[ $mode == ci ]]; then
    corpus=$scratch/$target
  else
    corpus=$root/build/fuzz-corpus/$target
  fi
  mkdir -p "$corpus"
  log=$scratch/$target.log
  start=$SECONDS
  # New inputs go to the first directory; the seeds stay as they are.
  if ! "$build/fuzz/$target" "${limit[@]}" -max_len=4096 -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$target: finding, input in $artifacts/" >&2
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-22s %12s %8s\n' "$target" "$executions" "$((SECONDS - start))"
done
