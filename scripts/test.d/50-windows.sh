# The Windows module cross-built with MinGW-w64: its export and import tables, and the stand-in host built for
# Windows running it under Wine, which must render what the Linux build renders, byte for byte.
set -euo pipefail
if ! scripts/setup-deps --check windows; then
  echo "50-windows: skipped"
  exit 0
fi

mingw=x86_64-w64-mingw32
wine=$(dpkg -L wine64 | grep -m1 -E '/wine64$')

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$SKARVEL_JOBS"
aex=build/windows/bin/Skarvel.aex

source "$(dirname "$0")/../stage-checks.sh"

# Fails unless every DLL the file's import table ($2) names is Windows' own or its C runtime.
runtime_only() {
  local dll
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | api-ms-win-crt-*.dll) ;;
      *) fail "$1 imports $dll: the runtime must be linked in statically" ;;
    esac
  done <<<"$2"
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
runtime_only "$aex" "$imports"
pass "imports: ${imports//$'\n'/ }"

# The OpenFX bundle's binary: a 64-bit DLL exporting the two OpenFX entry points alone (not the effect's own, which
# are linked into it), needing no DLL beyond Windows' own and its C runtime.
ofx=build/windows/ofx/Skarvel.ofx.bundle/Contents/Win64/Skarvel.ofx
table=$("$mingw-objdump" -p "$ofx")
grep -qE '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$table" || fail "$ofx is not PE32+"
sed -n '/^Characteristics/,/^$/p' <<<"$table" | grep -qx $'\tDLL' || fail "$ofx is not a DLL"
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | sed -nE 's/^\s*\[ *[0-9]+\] (.+)$/\1/p' | sort)
[[ $exports == $'OfxGetNumberOfPlugins\nOfxGetPlugin' ]] || fail "$ofx exports '${exports//$'\n'/ }', not exactly the OpenFX entry points"
imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$table" | sort -f)
runtime_only "$ofx" "$imports"
pass "$ofx is a PE32+ DLL exporting ${exports//$'\n'/ }, importing ${imports//$'\n'/ }"

# The zip a user unzips into the plug-in folder: one folder holding the module just built, the OpenFX bundle and the
# instructions.
version=$(sed -nE 's/^project\(Skarvel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
zip=build/windows/Skarvel-$version-win64.zip
rm -f "$zip"
cmake --build --preset windows --target package >/dev/null || fail "the package target failed"
[[ -f $zip ]] || fail "the package target did not write $zip"
listing=$(cmake -E tar tf "$zip" | sort)
expected=$(sort <<<'Skarvel/
Skarvel/INSTALL.txt
Skarvel/Skarvel.aex
Skarvel/Skarvel.ofx.bundle/
Skarvel/Skarvel.ofx.bundle/Contents/
Skarvel/Skarvel.ofx.bundle/Contents/Resources/
Skarvel/Skarvel.ofx.bundle/Contents/Resources/example.ternquay.ostrello.Skarvel.png
Skarvel/Skarvel.ofx.bundle/Contents/Win64/
Skarvel/Skarvel.ofx.bundle/Contents/Win64/Skarvel.ofx')
[[ $listing == "$expected" ]] || fail "$zip holds '${listing//$'\n'/ }', not exactly '${expected//$'\n'/ }'"
unpacked=$PWD/build/windows/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
cmake -E chdir "$unpacked" cmake -E tar xf "$PWD/$zip" || fail "cannot extract $zip"
cmp -s "$unpacked/Skarvel/Skarvel.aex" "$aex" || fail "the Skarvel.aex in $zip differs from $aex"
cmp -s "$unpacked/Skarvel/Skarvel.ofx.bundle/Contents/Win64/Skarvel.ofx" "$ofx" || fail "the Skarvel.ofx in $zip differs from $ofx"
grep -qF 'C:\Program Files\Common Files\OFX\Plugins' "$unpacked/Skarvel/INSTALL.txt" ||
  fail "the INSTALL.txt in $zip does not say where the OpenFX bundle goes"
grep -qF "TQ Skarvel $version " "$unpacked/Skarvel/INSTALL.txt" ||
  fail "the INSTALL.txt in $zip does not name TQ Skarvel $version"
pass "$zip holds Skarvel/Skarvel.aex and the OpenFX bundle, identical to those built, and Skarvel/INSTALL.txt"

# Wine with a prefix of its own inside the build tree, quiet, and without the browser and .NET installers.
export WINEPREFIX=$PWD/build/windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
fi
exe=build/windows/bin/skarvel-host.exe
linux_host=build/linux/bin/skarvel-host
run_wine() { "$wine" "$exe" "$@" </dev/null | tr -d '\r'; }

# What a host reads from the module's resources before loading it, and what the module says once loaded.
info=$(run_wine info) || fail "skarvel-host.exe info failed under Wine:"$'\n'"$info"
expect_line() {
  grep -qxF -- "$1" <<<"$info" || fail "skarvel-host.exe info lacks the line '$1':"$'\n'"$info"
}
expect_line "property list: PIPL 16000, US English, 386 bytes, version 1, 13 properties"
expect_line "  '8BIM' 'kind'   4 bytes  'eFKT'"
expect_line "  '8BIM' 'name'  12 bytes  \"TQ Skarvel\""
expect_line "  '8BIM' 'catg'  60 bytes  \"\$\$\$/MediaCore/FiltersAndEffects/Category/Distort=Distort\""
expect_line "  '8BIM' '8664'  12 bytes  \"MainEntry\""
expect_line "  '8BIM' 'ePVR'   4 bytes  2.0"
expect_line "  '8BIM' 'eSVR'   4 bytes  13.28"
expect_line "  '8BIM' 'eVER'   4 bytes  0x000B0600"
expect_line "  '8BIM' 'eINF'   4 bytes  0x00000000"
expect_line "  '8BIM' 'eGLO'   4 bytes  0x02000040"
expect_line "  '8BIM' 'eGL2'   4 bytes  0x08000000"
expect_line "  '8BIM' 'eMNA'  12 bytes  \"TQ Skarvel\""
expect_line "  '8BIM' 'aeFL'   4 bytes  0x00000000"
expect_line "  '8BIM' 'eURL'  40 bytes  \"https://www.ternquay.example/ostrello/\""
pass "the property list read under Wine holds the 13 properties in order"
for field in "name         \"TQ Skarvel\"  [property list, registration]" \
  "match name   \"TQ Skarvel\"  [property list, registration]" \
  "category     \"\$\$\$/MediaCore/FiltersAndEffects/Category/Distort=Distort\"  [property list, registration]" \
  "entry point  \"MainEntry\"  [property list, registration]" \
  "API version  13.28  [property list, registration]" \
  "version      0x000B0600  [property list, global setup]" \
  "flags        0x02000040  [property list, global setup]" \
  "flags2       0x08000000  [property list, global setup]"; do
  expect_line "  $field"
done
expect_line "identity: all sources agree"
pass "property list, registration and global setup agree under Wine"

# The same renders by Skarvel.aex under Wine and by Skarvel.so on Linux, compared byte for byte.
cmake --build --preset linux -j "$SKARVEL_JOBS" --target skarvel-host >/dev/null
renders=build/windows/renders
rm -rf "$renders"
mkdir -p "$renders"
cases=(
  "8-high       --pattern grid --depth 8 --quality high --amount 100"
  "8-draft      --pattern grid --depth 8 --quality draft --amount 100"
  "16-high      --pattern ramp --depth 16 --quality high --amount 100"
  "16-draft     --pattern ramp --depth 16 --quality draft --amount 100"
  "8-half       --pattern grid --downsample 2 --amount 150"
  "16-half      --pattern ramp --downsample 2 --quality draft --amount 150"
  "8-par        --pattern grid --par 2/1 --amount 100"
  "16-par-half  --pattern ramp --par 2/1 --downsample 2 --amount 80"
  "8-slider0    --pattern grid --amount 0"
  "16-slider0   --pattern ramp --amount 0"
  "8-slider250  --pattern grid --quality draft --amount 250"
  "16-slider250 --pattern ramp --amount 250"
  "8-narrow     --pattern grid --extent 300,0,303,360 --amount 120"
  "16-narrow    --pattern ramp --depth 16 --extent 0,178,640,180 --quality draft --amount 120"
  "16-points    --pattern grid --depth 16 --point-a 100.25,90.5 --point-b 530.75,300.125 --amount 180"
)
for row in "${cases[@]}"; do
  read -r name options <<<"$row"
  # shellcheck disable=SC2086
  "$linux_host" render --size 640x360 $options --out "$renders/$name.linux.pam" ||
    fail "render $name failed on Linux"
  # shellcheck disable=SC2086
  run_wine render --size 640x360 $options --out "$renders/$name.windows.pam" >/dev/null ||
    fail "render $name failed under Wine"
  cmp -s "$renders/$name.linux.pam" "$renders/$name.windows.pam" ||
    fail "render $name: Skarvel.aex under Wine and Skarvel.so differ ($("$linux_host" compare "$renders/$name.linux.pam" "$renders/$name.windows.pam" 2>&1 | head -1))"
done
# Equal renders prove something only where the effect did something.
! cmp -s "$renders/8-high.linux.pam" "$renders/8-slider0.linux.pam" || fail "render 8-high left the picture unchanged"
! cmp -s "$renders/16-high.linux.pam" "$renders/16-slider0.linux.pam" || fail "render 16-high left the picture unchanged"
pass "${#cases[@]} renders by Skarvel.aex under Wine equal those by Skarvel.so byte for byte"

# The OpenFX bundle loaded and rendering under Wine in the test host built for Windows, against the Linux bundle in
# the Linux test host, byte for byte: each depth, premultiplied, bottom-up and padded rows, a render scale, an aspect
# ratio, a window, keyframes rendered at once.
cmake --build --preset linux -j "$SKARVEL_JOBS" --target skarvel-ofx-host >/dev/null
ofxrenders=build/windows/ofx-renders
rm -rf "$ofxrenders"
mkdir -p "$ofxrenders"
"$linux_host" render --size 640x360 --out "$ofxrenders/grid.pam"
"$linux_host" render --size 640x360 --pattern ramp --out "$ofxrenders/ramp.pam"
"$linux_host" render --size 320x180 --pattern ramp --out "$ofxrenders/ramp-half.pam"
points=(--param "point a=100.25,269.5" --param "point b=530.75,59.875")
ofxcases=(
  "byte         grid      --depth byte --param skarvel=100"
  "byte-draft   grid      --depth byte --param skarvel=150 --draft --rows down"
  "byte-premult grid      --depth byte --param skarvel=100 --premult premultiplied --rows padded"
  "byte-window  grid      --depth byte --param skarvel=180 --window 100,50,400,300"
  "short        ramp      --depth short --param skarvel=120"
  "short-par    ramp      --depth short --param skarvel=90 --par 2 --rows down"
  "short-half   ramp-half --depth short --param skarvel=120 --scale 0.5 --full 640x360 --rows padded"
  "float        ramp      --depth float --param skarvel=120 --gain 4 --threads 3"
  "float-keys   ramp      --depth float --param skarvel=0@0;250@4 --time 1 --time 2 --time 3 --concurrent --threads 2"
)
for row in "${ofxcases[@]}"; do
  read -r name picture options <<<"$row"
  # shellcheck disable=SC2086
  build/linux/bin/skarvel-ofx-host --bundle build/linux/ofx/Skarvel.ofx.bundle --in "$ofxrenders/$picture.pam" \
    "${points[@]}" $options --out "$ofxrenders/$name.linux-%d.pam" >/dev/null || fail "OpenFX render $name failed on Linux"
  # shellcheck disable=SC2086
  "$wine" build/windows/bin/skarvel-ofx-host.exe --bundle build/windows/ofx/Skarvel.ofx.bundle \
    --in "$ofxrenders/$picture.pam" "${points[@]}" $options --out "$ofxrenders/$name.windows-%d.pam" </dev/null \
    >/dev/null || fail "OpenFX render $name failed under Wine"
  for linux in "$ofxrenders/$name".linux-*.pam; do
    cmp -s "$linux" "${linux/.linux-/.windows-}" ||
      fail "OpenFX render $name: Skarvel.ofx under Wine and on Linux differ ($("$linux_host" compare "$linux" "${linux/.linux-/.windows-}" 2>&1 | head -1))"
  done
done
! cmp -s "$ofxrenders/byte.linux-0.pam" "$ofxrenders/grid.pam" || fail "OpenFX render byte left the picture unchanged"
pass "${#ofxcases[@]} OpenFX renders by Skarvel.ofx under Wine equal those on Linux byte for byte"

# The prefix's server lingers a few seconds after its last program; let it finish before the stage ends.
wineserver=${wine%/*}/wineserver64
if [[ -x $wineserver ]]; then "$wineserver" -w || true; fi

passed
