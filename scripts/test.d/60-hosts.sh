# The frei0r filter inside the programs that users run it in: ffmpeg, melt and gst-launch-1.0, from the Debian
# package unpacked. Each frame must equal skarvel-host's render of the same picture, points and slider, byte for
# byte; hostile values must end normally with a frame of the right size.
set -euo pipefail
scripts/setup-deps --check test

source "$(dirname "$0")/../stage-checks.sh"

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$SKARVEL_JOBS" >/dev/null

# The package: built, listed, unpacked; everything below runs the filter and the tool from the unpacked files.
version=$(sed -nE 's/^project\(Skarvel VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
deb=build/linux/skarvel_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cmake --build --preset linux --target package >build/linux/package.log 2>&1 ||
  fail "the package target failed: $(tail -5 build/linux/package.log)"
[[ -f $deb ]] || fail "the package target did not write $deb"
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(sort <<<'./usr/OFX/Plugins/Skarvel.ofx.bundle/Contents/Linux-x86-64/Skarvel.ofx
./usr/OFX/Plugins/Skarvel.ofx.bundle/Contents/Resources/example.ternquay.ostrello.Skarvel.png
./usr/bin/skarvel-host
./usr/lib/frei0r-1/skarvel.so
./usr/lib/skarvel/Skarvel.so
./usr/share/bash-completion/completions/skarvel-host
./usr/share/doc/skarvel/changelog.gz
./usr/share/doc/skarvel/copyright
./usr/share/kdenlive/effects/frei0r_skarvel.xml
./usr/share/lintian/overrides/skarvel
./usr/share/man/man1/skarvel-host.1.gz
./usr/share/pitivi/pixmaps/effects/frei0r-filter-skarvel.png
./usr/share/shotcut/qml/filters/skarvel/meta.qml
./usr/share/shotcut/qml/filters/skarvel/ui.qml
./usr/share/shotcut/qml/filters/skarvel/vui.qml')
[[ $listing == "$expected" ]] || fail "$deb holds '${listing//$'\n'/ }', not exactly '${expected//$'\n'/ }'"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "$deb depends on '$depends', without $lib"
done
pass "$deb holds the filter with the editors' descriptions and icon, the OpenFX bundle, skarvel-host with its module, manual page and completion; depends on $depends"

# lintian, as Debian checks a package: an error fails the stage, warnings are shown. (It grumbles on standard error
# when run as root, which says nothing of the package.)
report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian finds errors in $deb: $(grep '^E:' <<<"$report" | tr '\n' ' ')"
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[[ -z $report ]] || echo "$report"
pass "lintian finds no error in $deb ($(grep -c '^W:' <<<"$report" || true) warnings)"

work=$PWD/build/linux/hosts
rm -rf "$work"
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb" || fail "cannot unpack $deb"
host=$work/deb/usr/bin/skarvel-host
filters=$work/deb/usr/lib/frei0r-1
exported=$(nm -D --defined-only "$filters/skarvel.so" | awk '{print $3}' | sort | tr '\n' ' ')
[[ $exported == "f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2 " ]] ||
  fail "the packaged skarvel.so exports '$exported', not exactly frei0r's entry points"
pass "the packaged skarvel.so exports frei0r's entry points alone"

# The binaries other programs load run on the compositors' oldest Linux, glibc 2.28 with GCC 8's C++ runtime: no
# version need above it. The check is shown to fail first, on a binary made here without the floor (hypot of glibc
# 2.35, a condition variable's wait of GCC 12's runtime), naming what needs what.
printf '%s\n' '#include <cmath>' '#include <condition_variable>' \
  'double Distance(double x, double y) { return std::hypot(x, y); }' \
  'void Wait(std::condition_variable& c, std::unique_lock<std::mutex>& l) { c.wait(l); }' >"$work/unfloored.cpp"
g++ -shared -fPIC -O2 -o "$work/unfloored.so" "$work/unfloored.cpp" || fail "cannot build the unfloored probe"
report=$(scripts/check-floor "$work/unfloored.so") && fail "check-floor passes a binary that needs glibc 2.35"
grep -q 'unfloored.so needs GLIBC_2.35 (hypot), above the floor.s GLIBC_2.28' <<<"$report" &&
  grep -q 'unfloored.so needs GLIBCXX_3.4.30 (_ZNSt18condition_variable4wait' <<<"$report" ||
  fail "check-floor does not name hypot and the condition variable's wait: $report"
floored=("$work/deb/usr/OFX/Plugins/Skarvel.ofx.bundle/Contents/Linux-x86-64/Skarvel.ofx" "$filters/skarvel.so"
  "$work/deb/usr/lib/skarvel/Skarvel.so")
report=$(scripts/check-floor "${floored[@]}") || fail "the packaged binaries are above the floor: $report"
newest=$(for f in "${floored[@]}"; do readelf -V -W "$f"; done | grep -oE 'Name: GLIBC_[0-9.]+' | awk '{print $2}' | sort -uV | tail -1)
pass "the packaged Skarvel.ofx, skarvel.so and Skarvel.so need glibc ${newest#GLIBC_} at most and no C++ runtime beyond GCC 8's (check-floor, which names hypot and GLIBCXX_3.4.30 in a binary without the floor)"

# The packaged OpenFX bundle, stripped, loaded from /usr/OFX/Plugins/ as unpacked, renders as skarvel-host does.
bundle=$work/deb/usr/OFX/Plugins/Skarvel.ofx.bundle
"$host" render --size 320x180 --out "$work/ofx-in.pam"
"$host" render --in "$work/ofx-in.pam" --point-a 80,45 --point-b 240,135 --amount 100 --out "$work/ofx-ref.pam"
build/linux/bin/skarvel-ofx-host --bundle "$bundle" --in "$work/ofx-in.pam" --param "point a=80,135" \
  --param "point b=240,45" --param skarvel=100 --out "$work/ofx-out.pam" >/dev/null || fail "the packaged bundle did not render"
cmp -s "$work/ofx-out.pam" "$work/ofx-ref.pam" || fail "the packaged OpenFX bundle's frame differs from skarvel-host's"
pass "the packaged Skarvel.ofx.bundle renders in skarvel-ofx-host as skarvel-host does"

# The manual page as man renders it, with groff's warnings shown, and the completion as bash loads it.
manpage=$work/deb/usr/share/man/man1/skarvel-host.1.gz
rendered=$(MANWIDTH=80 man --warnings -l "$manpage" 2>"$work/man-warnings") || fail "man -l cannot render $manpage"
[[ ! -s $work/man-warnings ]] || fail "man -l warns about $manpage: $(head -3 "$work/man-warnings")"
grep -q '^NAME' <<<"$rendered" && grep -q '^EXIT STATUS' <<<"$rendered" || fail "man -l renders no page from $manpage"
completion=$work/deb/usr/share/bash-completion/completions/skarvel-host
bash --norc --noprofile -c 'source "$1" && complete -p skarvel-host' _ "$completion" >/dev/null ||
  fail "bash does not load $completion as a completion for skarvel-host"
pass "the packaged manual page renders with man -l ($(wc -l <<<"$rendered") lines) and bash loads its completion"

# Each host finds our filter through its own variable, never a copy installed in the system or in a home folder.
export HOME=$work FREI0R_PATH=$filters MLT_FREI0R_PLUGIN_PATH=$filters GST_REGISTRY=$work/gst-registry.bin

# A fraction of a size in layer pixels, as the filter computes it: the same double product, printed exactly.
px() { awk -v f="$1" -v n="$2" 'BEGIN { printf "%.17g", f * n }'; }
same() {  # same FILE REFERENCE WHAT
  cmp -s "$1" "$2" || fail "$3 differs from skarvel-host's ($("$host" compare "$1" "$2" 2>&1 | head -1))"
}
ffmpeg_frame() {  # ffmpeg_frame IN OUT PARAMS
  ffmpeg -nostdin -v error -y -i "$1" -vf "frei0r=skarvel:$3" -frames:v 1 -update 1 -c:v pam -pix_fmt rgba "$2" ||
    fail "ffmpeg with frei0r=skarvel:$3 failed"
}

# ffmpeg: still frames, PAM in and out, at widths that are multiples of 16 (ffmpeg pads other rows).
for size in 320x180 1280x720; do
  w=${size%x*} h=${size#*x}
  "$host" render --size "$size" --out "$work/grid-$size.pam" || fail "skarvel-host cannot make the $size grid"
  for row in "0.25 0.5 0.75 0.5 0.4" "0.2 0.3 0.8 0.65 0.72"; do
    read -r ax ay bx by s <<<"$row"
    for quality in high draft; do
      flag=y
      [[ $quality == draft ]] && flag=n
      name=$size-$ax-$quality
      ffmpeg_frame "$work/grid-$size.pam" "$work/ff-$name.pam" "$ax|$ay|$bx|$by|$s|$flag"
      "$host" render --in "$work/grid-$size.pam" --depth 8 --quality "$quality" --point-a "$(px "$ax" "$w"),$(px "$ay" "$h")" \
        --point-b "$(px "$bx" "$w"),$(px "$by" "$h")" --amount "$(px "$s" 250)" --out "$work/ref-$name.pam"
      ! cmp -s "$work/ref-$name.pam" "$work/grid-$size.pam" || fail "the reference $name left the picture unchanged"
      same "$work/ff-$name.pam" "$work/ref-$name.pam" "ffmpeg's $name frame"
    done
  done
done
pass "ffmpeg: 8 frames at 320x180 and 1280x720, high quality and draft, equal to skarvel-host's"

# ffmpeg with what a user may type: values that are not finite fall back to the defaults (points a quarter and
# three quarters across, half height, slider 0), the slider is held to [0, 1], points may lie far outside. ffmpeg
# itself refuses +inf (and numbers that overflow to it), so only -inf reaches the filter.
grid=$work/grid-320x180.pam
"$host" render --in "$grid" --amount 100 --out "$work/ref-default-100.pam"
"$host" render --in "$grid" --amount 250 --out "$work/ref-default-250.pam"
"$host" render --in "$grid" --point-a -160,-45 --point-b 480,225 --amount 100 --out "$work/ref-outside.pam"
hostile=(
  "nan-slider      0.25|0.5|0.75|0.5|nan|y          $grid"
  "inf-slider      0.25|0.5|0.75|0.5|-inf|y         $grid"
  "negative-slider 0.25|0.5|0.75|0.5|-1|y           $grid"
  "slider-7        0.25|0.5|0.75|0.5|7|y            $work/ref-default-250.pam"
  "slider-1e300    0.25|0.5|0.75|0.5|1e300|y        $work/ref-default-250.pam"
  "nan-points      nan|nan|nan|nan|0.4|y            $work/ref-default-100.pam"
  "inf-points      -inf|-inf|-inf|-inf|0.4|y        $work/ref-default-100.pam"
  "outside-points  -0.5|-0.25|1.5|1.25|0.4|y        $work/ref-outside.pam"
  "close-points    0.5|0.5|0.50000001|0.5|1|y       $grid"
  "huge-points     1e300|-1e300|-1e300|1e300|1|n    -"
  "huge-draft      0.25|1e300|0.75|-1e300|0.4|n     -"
)
for row in "${hostile[@]}"; do
  read -r name params expected <<<"$row"
  out=$work/hostile-$name.pam
  ffmpeg_frame "$grid" "$out" "$params"
  [[ $(head -c 30 "$out" | sed -n 2,3p | tr '\n' ' ') == "WIDTH 320 HEIGHT 180 " ]] ||
    fail "ffmpeg with $params wrote a frame that is not 320 x 180"
  [[ $(stat -c %s "$out") == "$(stat -c %s "$grid")" ]] || fail "ffmpeg with $params wrote a frame of the wrong length"
  if [[ $expected != - ]]; then
    same "$out" "$expected" "ffmpeg's frame with $params"
  fi
done
pass "ffmpeg: ${#hostile[@]} hostile parameter sets end normally with 320 x 180 frames, each as its fallback says"

# melt: a still clip of 11 frames whose slider MLT keyframes itself, linear from 0 at frame 0 to 1 at frame 10, on
# four threads (one filter instance each). MLT needs a profile of the picture's own size (with a description, or it
# ignores the file), or it scales.
"$host" render --size 320x180 --out "$work/grid.png"
cat >"$work/profile" <<'EOF'
description=320x180 square pixels
frame_rate_num=25
frame_rate_den=1
width=320
height=180
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=16
display_aspect_den=9
colorspace=709
EOF
mkdir -p "$work/melt"
melt -silent -profile "$work/profile" "$work/grid.png" out=10 -filter frei0r.skarvel "0=0.2" "1=0.3" "2=0.8" "3=0.65" \
  "4=0=0;10=1" -consumer "avformat:$work/melt/f_%02d.png" vcodec=png pix_fmt=rgba start_number=0 real_time=-4 \
  </dev/null >"$work/melt.log" 2>&1 || fail "melt failed: $(tail -3 "$work/melt.log")"
for frame in 0 3 5 7 10; do
  slider=$(awk -v f="$frame" 'BEGIN { printf "%.17g", f / 10 * 250 }')
  "$host" render --in "$work/grid.png" --point-a "$(px 0.2 320),$(px 0.3 180)" --point-b "$(px 0.8 320),$(px 0.65 180)" \
    --amount "$slider" --out "$work/ref-melt-$frame.png"
  f=$(printf '%02d' "$frame")
  [[ -f $work/melt/f_$f.png ]] || fail "melt wrote no frame $frame"
  "$host" compare "$work/melt/f_$f.png" "$work/ref-melt-$frame.png" >/dev/null ||
    fail "melt's frame $frame differs from skarvel-host's at slider $slider ($("$host" compare "$work/melt/f_$f.png" "$work/ref-melt-$frame.png" 2>&1 | head -1))"
done
pass "melt: frames 0, 3, 5, 7 and 10 of a keyframed slider, on 4 threads, equal to skarvel-host's at the slider MLT interpolated"

# gst-launch-1.0: raw RGBA frames of a size no other host here takes, properties set by name.
w=322 h=181
"$host" render --size ${w}x$h --out "$work/gst-in.pam"
"$host" render --in "$work/gst-in.pam" --quality draft --point-a "$(px 0.125 $w),$(px 0.2 $h)" \
  --point-b "$(px 0.9 $w),$(px 0.75 $h)" --amount "$(px 0.5 250)" --out "$work/ref-gst.pam"
tail -c $((w * h * 4)) "$work/gst-in.pam" >"$work/gst-in.rgba"
rm -f "$GST_REGISTRY"
gst-launch-1.0 -q filesrc location="$work/gst-in.rgba" ! rawvideoparse width=$w height=$h format=rgba framerate=1/1 ! \
  frei0r-filter-skarvel point-a-x=0.125 point-a-y=0.2 point-b-x=0.9 point-b-y=0.75 skarvel=0.5 high-quality=false ! \
  filesink location="$work/gst-out.rgba" >"$work/gst.log" 2>&1 || fail "gst-launch-1.0 failed: $(tail -3 "$work/gst.log")"
tail -c $((w * h * 4)) "$work/ref-gst.pam" | cmp -s - "$work/gst-out.rgba" ||
  fail "gst-launch-1.0's ${w}x$h frame differs from skarvel-host's"
pass "gst-launch-1.0: frei0r-filter-skarvel with its properties set by name, a ${w}x$h frame equal to skarvel-host's"

source scripts/test.d/60-hosts-editors.inc
passed
