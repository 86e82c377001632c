# The same with clang: its warnings must be clean too.
set -euo pipefail
scripts/setup-deps --check test
cmake --preset linux-clang >/dev/null
cmake --build --preset linux-clang -j "$SKARVEL_JOBS"
ctest --preset linux-clang -j "$SKARVEL_JOBS"
