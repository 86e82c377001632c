# Sourced by the stages of scripts/test that count their checks: fail stops the stage with one line, pass counts
# a check and says it, passed closes the stage with the count. Lines carry the stage's file name.
stage=$(basename "$0" .sh)
checks=0
fail() {
  echo "$stage: $*" >&2
  exit 1
}
pass() {
  checks=$((checks + 1))
  echo "ok: $*"
}
passed() {
  echo "$stage: $checks passed, 0 failed"
}
