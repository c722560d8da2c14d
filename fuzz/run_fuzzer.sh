#!/usr/bin/env bash
# Runs one fuzz target for $FUZZ_SECONDS seconds (default 10):
#   run_fuzzer.sh FUZZER WORKDIR DICT [SEED_DIR...]
# New inputs go to WORKDIR/corpus, which later runs start from; seed folders
# are only read. A crash, a broken property, a leak or an input that runs for
# more than 30 seconds ends the run with a non-zero status and leaves the
# input in WORKDIR/crashes.
set -euo pipefail

fuzzer=$1 work=$2 dict=$3
shift 3
seconds=${FUZZ_SECONDS:-10}

mkdir -p "$work/corpus" "$work/crashes"
# The sanitizers refuse a symbolizer reached through a differently named
# link (Debian's llvm-symbolizer points into another LLVM version); without
# one, crash reports carry no function names or lines.
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then
  for name in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$name" >/dev/null; then
      export ASAN_SYMBOLIZER_PATH="$(readlink -f "$(command -v "$name")")"
      break
    fi
  done
fi
args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$work/crashes/")
if [[ "$dict" != "-" ]]; then args+=(-dict="$dict"); fi
seeds=()
for dir in "$@"; do
  if [[ -d "$dir" ]]; then seeds+=("$dir"); fi
done
exec "$fuzzer" "${args[@]}" "$work/corpus" "${seeds[@]}"
