# The Linux module and stand-in host built with g++, warnings as errors, and every test.
set -euo pipefail
scripts/setup-deps --check test
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$SKARVEL_JOBS"
ctest --preset linux -j "$SKARVEL_JOBS"
