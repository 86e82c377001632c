# The fuzzers under ASan + UBSan, halting on the first report, each from its seed corpus in tests/fuzz: the render
# fuzzer for 60 seconds, then the PAM reader, the PNG reader and the command line for 30 each. Prints each one's
# executions and coverage, and the share of its own code's edges that the corpus reaches.
set -euo pipefail
scripts/setup-deps --check test
seconds=${SKARVEL_FUZZ_SECONDS:-60}
tool_seconds=${SKARVEL_TOOL_FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$SKARVEL_JOBS"

work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work"
if [[ -x /usr/bin/llvm-symbolizer-14 ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# fuzz NAME BINARY SECONDS SEEDS SKIP SOURCES... -- FLAGS...: runs one target, new inputs going to $work/NAME (the
# seeds stay as they are), and prints its figures; SOURCES are the files whose edges count as the target's own,
# leaving out the functions whose lines match the regular expression SKIP (the writers beside a reader).
fuzz() {
  local name=$1 fuzzer=build/fuzz/bin/$2 time=$3 seeds=$4 skip=$5
  shift 5
  local sources=()
  while [[ $1 != -- ]]; do
    sources+=("$(pwd)/$1")
    shift
  done
  shift
  local log=$work/$name.log
  mkdir -p "$work/$name"
  if ! "$fuzzer" -max_total_time="$time" -timeout=20 -print_final_stats=1 "$@" \
    -artifact_prefix="$work/$name-" "$work/$name" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz $name: FAILED; the input that broke it is in $work/ ($name-crash-*, -timeout-*, -leak-*, -oom-*)" >&2
    exit 1
  fi
  local runs rate last cov ft corp covered total
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1)
  cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
  corp=$(sed -E 's/.* corp: ([0-9]+).*/\1/' <<<"$last")
  # Per-function edges: how many of the target's own instrumented edges the corpus reaches.
  "$fuzzer" -runs=0 -print_coverage=1 "$work/$name" "$seeds" >"$work/$name-coverage.log" 2>&1
  read -r covered total < <(awk -v list="${sources[*]}" -v skip="$skip" '
    BEGIN { n = split(list, s, " ") }
    /^(COVERED|UNCOVERED)_FUNC:/ && !(skip != "" && $0 ~ skip) {
      for (i = 1; i <= n; ++i) {
        if (index($0, s[i])) { split($5, e, "/"); covered += e[1]; total += e[2]; break }
      }
    }
    END { print covered + 0, total + 0 }' "$work/$name-coverage.log")
  echo "fuzz $name: $runs executions in $time s ($rate/s); coverage $cov edges, $ft features; corpus $corp inputs"
  echo "fuzz $name: edges of $(printf '%s ' "${sources[@]#"$(pwd)/"}")${skip:+(less ${skip//|/, }) }reached by" \
    "the corpus: $covered of $total"
}

fuzz render skarvel_fuzz "$seconds" tests/fuzz/corpus "" src/ -- -max_len=64 -rss_limit_mb=4096
echo "fuzz render: the module's edges left are sanitizer report branches, host-fault paths and the commands other" \
  "than render"
# The readers' files are kept small, and so is what a small file may make them allocate.
fuzz pam skarvel_pam_fuzz "$tool_seconds" tests/fuzz/corpus-pam "WritePam" imagefiles/PamIO.cpp -- \
  -max_len=4096 -dict=tests/fuzz/pam.dict -rss_limit_mb=2048 -malloc_limit_mb=512
fuzz png skarvel_png_fuzz "$tool_seconds" tests/fuzz/corpus-png "WritePng|WriteToFile|FlushFile|PngSupported" \
  imagefiles/PngIO.cpp -- \
  -max_len=4096 -dict=tests/fuzz/png.dict -rss_limit_mb=2048 -malloc_limit_mb=512
fuzz options skarvel_options_fuzz "$tool_seconds" tests/fuzz/corpus-options "" tool/Options.cpp \
  tool/FrameNames.cpp -- -max_len=512 -dict=tests/fuzz/options.dict -rss_limit_mb=2048
echo "fuzz: the tool's edges left include the sanitizers' report branches, as the module's do"
