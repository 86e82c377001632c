# The render fuzzer for 60 seconds (ASan + UBSan, halting on the first report), from the seed corpus in
# tests/fuzz/corpus; prints the executions and the coverage, also the module's own share of it.
set -euo pipefail
seconds=${SKARVEL_FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$SKARVEL_JOBS"

work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work/corpus"
if [[ -x /usr/bin/llvm-symbolizer-14 ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fuzzer=build/fuzz/bin/skarvel_fuzz

# New inputs go to the first directory; the seeds stay as they are.
if ! "$fuzzer" -max_total_time="$seconds" -max_len=64 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" tests/fuzz/corpus >"$work/fuzz.log" 2>&1; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: FAILED; the input that broke it is in $work/ (crash-*, timeout-*, leak-*)" >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log")
last=$(grep -E '^#[0-9]+.*cov: ' "$work/fuzz.log" | tail -n 1)
cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$last")

# Per-function edges: how many of the module's instrumented edges the corpus reaches.
"$fuzzer" -runs=0 -print_coverage=1 "$work/corpus" tests/fuzz/corpus >"$work/coverage.log" 2>&1
src="$(pwd)/src/"
read -r covered total < <(awk -v src="$src" '
  /^(COVERED|UNCOVERED)_FUNC:/ && index($0, src) {
    split($5, e, "/"); covered += e[1]; total += e[2]
  }
  END { print covered + 0, total + 0 }' "$work/coverage.log")
echo "fuzz: $runs executions in $seconds s ($rate/s); coverage $cov edges, $ft features in the module's code;" \
  "corpus $corp inputs"
echo "fuzz: module edges reached by the corpus: $covered of $total (the rest are sanitizer report branches," \
  "host-fault paths and the commands other than render)"
