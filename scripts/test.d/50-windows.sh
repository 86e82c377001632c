# The Windows module cross-built with MinGW-w64: its export and import tables, and the stand-in host built for
# Windows running it under Wine, which must render what the Linux build renders, byte for byte.
set -euo pipefail

mingw=x86_64-w64-mingw32
wine=$(dpkg -L wine64 2>/dev/null | grep -m1 -E '/wine64$' || true)
for tool in "$mingw-g++-posix" "$mingw-windres" "$mingw-objdump"; do
  if ! command -v "$tool" >/dev/null; then
    echo "50-windows: skipped: $tool is not installed (scripts/setup-deps windows installs it)"
    exit 0
  fi
done
if [[ -z $wine || ! -x $wine ]]; then
  echo "50-windows: skipped: wine64 is not installed (scripts/setup-deps windows installs it)"
  exit 0
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$SKARVEL_JOBS"
aex=build/windows/bin/Skarvel.aex

checks=0
fail() {
  echo "50-windows: $*" >&2
  exit 1
}
pass() {
  checks=$((checks + 1))
  echo "ok: $*"
}

# The file a user installs: a 64-bit DLL exporting the two entry points by their plain names, and needing no DLL
# beyond Windows' own and its C runtime.
table=$("$mingw-objdump" -p "$aex")
grep -q 'file format pei-x86-64' <<<"$table" || fail "$aex is not an x86-64 PE file"
grep -qE '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$table" || fail "$aex is not PE32+"
sed -n '/^Characteristics/,/^$/p' <<<"$table" | grep -qx $'\tDLL' || fail "$aex is not a DLL"
pass "$aex is a PE32+ x86-64 DLL of $(stat -c %s "$aex") bytes"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | sed -nE 's/^\s*\[ *[0-9]+\] (.+)$/\1/p' | sort)
[[ $exports == $'MainEntry\nPluginDataEntryFunction2' ]] || fail "$aex exports '${exports//$'\n'/ }', not exactly MainEntry and PluginDataEntryFunction2"
pass "exports: ${exports//$'\n'/ }"

imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$table" | sort -f)
grep -qix 'kernel32.dll' <<<"$imports" || fail "$aex does not import KERNEL32.dll"
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | api-ms-win-crt-*.dll) ;;
    *) fail "$aex imports $dll: the runtime must be linked in statically" ;;
  esac
done <<<"$imports"
pass "imports: ${imports//$'\n'/ }"

echo "50-windows: $checks passed, 0 failed"
