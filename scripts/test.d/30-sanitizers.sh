# The whole test suite under ASan + UBSan (halting on the first report), then under TSan, module included.
set -euo pipefail
scripts/setup-deps --check test
if [[ -x /usr/bin/llvm-symbolizer-14 ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14 TSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
for preset in linux-asan linux-tsan; do
  echo "--- $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$SKARVEL_JOBS"
  ctest --preset "$preset" -j "$SKARVEL_JOBS"
done
