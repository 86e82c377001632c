# The Linux module and stand-in host built with g++, warnings as errors, and every test.
set -euo pipefail
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$SKARVEL_JOBS"
ctest --preset linux -j "$SKARVEL_JOBS"
