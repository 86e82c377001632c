# Every link in README.md and docs/ resolves to a file or a heading of the repository; the checker's own cases first.
set -euo pipefail
scripts/setup-deps --check test
python3 -m unittest tests/docs/check_links_test.py
scripts/check-links
