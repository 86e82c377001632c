#!/usr/bin/env bash
# The OpenFX bundle in skarvel-ofx-host, against skarvel-host's renders of the same pictures, points, slider, render
# scale and pixel aspect ratio: byte output equal to the 8-bit render, short output equal to the 16-bit PNG, float
# output within one step of 32768 of the 16-bit render. Then the render window, identities, keyframes, renders at
# once, and values a user may type.
# usage: bundle-test.sh SKARVEL-OFX-HOST SKARVEL-HOST BUNDLE WORK-FOLDER SANITIZED(0|1)
set -euo pipefail
ofxhost=$1 host=$2 bundle=$3 work=$4 sanitized=${5:-0}
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"
checks=0
fail() {
  echo "bundle-test: $*" >&2
  exit 1
}
pass() { checks=$((checks + 1)); }

# The bundle as hosts find it: the binary in its platform's folder exporting the OpenFX entry points alone, and the
# icon named for the effect's identifier.
binary=$bundle/Contents/Linux-x86-64/Skarvel.ofx
exported=$(nm -D --defined-only "$binary" | awk '{print $3}' | sort | tr '\n' ' ')
[[ $exported == "OfxGetNumberOfPlugins OfxGetPlugin " ]] || fail "$binary exports '$exported'"
icon=$bundle/Contents/Resources/example.ternquay.ostrello.Skarvel.png
[[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$icon is not a PNG"
pass

python3 "$here/make-pictures.py" "$work"
"$host" render --size 640x360 --out "$work/grid.pam"
declare -A pictures=([8]=$work/grid.pam [8a]=$work/picture8.pam [16]=$work/picture16.pam)

# A point in layer pixels (y down) as canonical coordinates (y up, x stretched by the aspect ratio).
canonical() {  # canonical X,Y PAR HEIGHT
  awk -v p="$1" -v par="$2" -v h="$3" 'BEGIN { split(p, v, ","); printf "%.17g,%.17g", v[1] * par, h - v[2] }'
}
height_of() { sed -n 's/^HEIGHT //p' "$1" | head -1; }
width_of() { sed -n 's/^WIDTH //p' "$1" | head -1; }

# One row a case: name, picture, depth, aspect ratio (N/D), downsample factor, Point A and B in layer pixels, slider,
# then options of the OpenFX host (rows, premultiplication, window, quality, a gain of float colour that must come
# back divided, so that colour above 1 is shown not to clip). The reference is skarvel-host's render
# of the picture at full resolution; the OpenFX host gets the picture at the render scale, as skarvel-host's host
# averages it down (its render at slider 0).
cases=(
  "byte           8   byte  1/1 1 160,180 480,180 100      "
  "byte-points    8   byte  1/1 1 100.25,90.5 530.75,300.125 180 --rows down"
  "byte-draft     8   byte  1/1 1 160,180 480,180 150      --draft"
  "byte-quality   8a  byte  1/1 1 60,40 250,150 120        --param highQuality=0 --rows padded"
  "byte-scale     8   byte  1/1 2 100.25,90.5 530.75,300.125 150 --rows padded"
  "byte-par       8a  byte  2/1 1 40,30 140,160 90         --rows down"
  "byte-par-scale 8   byte  2/1 2 100,90 500,300 80        "
  "byte-premult   8a  byte  1/1 1 60,40 250,150 120        --premult premultiplied"
  "byte-opaque    8   byte  1/1 1 160,180 480,180 100      --premult opaque"
  "byte-window    8   byte  1/1 1 100.25,90.5 530.75,300.125 180 --window 100,50,400,300 --rows padded --threads 3"
  "short          16  short 1/1 1 60,40 250,150 120        --threads 4"
  "short-draft    16  short 1/1 1 60,40 250,150 200        --draft --rows down"
  "short-scale    16  short 1/1 2 60,40 250,150 120        --rows padded"
  "short-par      16  short 2/1 1 40,30 140,160 90         "
  "short-premult  16  short 1/1 1 60,40 250,150 120        --premult premultiplied --rows down"
  "short-window   16  short 1/1 1 60,40 250,150 120        --window 30,20,200,170"
  "float          16  float 1/1 1 60,40 250,150 120        "
  "float-draft    16  float 1/1 1 60,40 250,150 200        --draft --rows down"
  "float-scale    16  float 1/1 2 60,40 250,150 120        --rows padded"
  "float-par      16  float 2/1 1 40,30 140,160 90         "
  "float-premult  16  float 1/1 1 60,40 250,150 120        --premult premultiplied --threads 5"
  "float-gain     16  float 1/1 1 60,40 250,150 120        --gain 4 --rows down"
  "float-window   16  float 1/1 1 60,40 250,150 120        --window 30,20,200,170"
)

for row in "${cases[@]}"; do
  read -r name picture depth par down a b amount options <<<"$row"
  in=${pictures[$picture]}
  w=$(width_of "$in") h=$(height_of "$in")
  parvalue=$(awk -v p="$par" 'BEGIN { split(p, v, "/"); printf "%.17g", v[1] / v[2] }')
  bits=8
  [[ $depth != byte ]] && bits=16
  quality=high
  [[ $options == *--draft* || $options == *highQuality=0* ]] && quality=draft
  refopts=(--in "$in" --depth "$bits" --par "$par" --downsample "$down" --point-a "$a" --point-b "$b" --quality "$quality")
  # The picture the OpenFX host hands over: skarvel-host's own world at that scale, which its slider 0 copies out.
  # Short images at full resolution are the picture itself, whose steps of 5 premultiply exactly.
  scaled=$work/$name-in.pam
  if [[ $depth == short && $down == 1 ]]; then
    scaled=$in
  elif [[ $depth == short ]]; then
    scaled=$work/$name-in.png
  fi
  [[ $scaled == "$in" ]] || "$host" render "${refopts[@]}" --amount 0 --out "$scaled"
  ofxopts=(--bundle "$bundle" --in "$scaled" --depth "$depth" --par "$parvalue"
    --param "point a=$(canonical "$a" "$parvalue" "$h")" --param "point b=$(canonical "$b" "$parvalue" "$h")"
    --param "skarvel=$amount")
  if ((down > 1)); then
    ofxopts+=(--scale "$(awk -v d="$down" 'BEGIN { printf "%.17g", 1 / d }')" --full "${w}x$h")
  fi
  # shellcheck disable=SC2086
  set -- $options
  while (($#)); do
    case $1 in
      --window)
        # The window's rows counted from the top, as skarvel-host's extent takes them.
        IFS=, read -r x1 y1 x2 y2 <<<"$2"
        sh=$(height_of "$scaled")
        refopts+=(--extent "$x1,$((sh - y2)),$x2,$((sh - y1))")
        ofxopts+=(--window "$2")
        shift 2
        ;;
      *)
        ofxopts+=("$1")
        shift
        ;;
    esac
  done
  ref=$work/$name-ref.pam
  [[ $depth == short ]] && ref=$work/$name-ref.png
  "$host" render "${refopts[@]}" --amount "$amount" --out "$ref"
  ! "$host" compare "$ref" "$scaled" >/dev/null || fail "$name: the reference leaves the picture unchanged"
  out=$work/$name-out.pam
  "$ofxhost" "${ofxopts[@]}" --out "$out" >"$work/$name.log" 2>&1 || fail "$name: $(cat "$work/$name.log")"
  grep -qx "time 0: rendered" "$work/$name.log" || fail "$name: $(cat "$work/$name.log")"
  # A host that lends its threads has them used: the Source's rows (none for a float Source, rendered where it
  # lies) and the render's, and the Output's where the render did not hand them over as it went.
  if [[ $options == *--threads* ]] && ! grep -qxE "multithread suite: [123] calls, 0 refused" "$work/$name.log"; then
    fail "$name: the host's threads were not used as lent: $(cat "$work/$name.log")"
  fi
  expected=$ref
  if [[ $options == *premultiplied* ]]; then
    expected=$work/$name-ref-premultiplied.pam
    "$ofxhost" premultiply "$ref" "$expected"
    grep -qx "output premultiplication OfxImageAlphaPremultiplied" "$work/$name.log" ||
      fail "$name: the output is not declared premultiplied"
  elif ! grep -qx "output premultiplication OfxImageAlphaUnPremultiplied" "$work/$name.log"; then
    fail "$name: the output is not declared straight"
  fi
  # Short samples the effect leaves come out as they went in, where skarvel-host's world, of half the steps, gives
  # its own way back: its render is the reference where the effect changed a sample.
  if [[ $depth == short && $options != *premultiplied* ]]; then
    "$host" render --in "$scaled" --depth 16 --amount 0 --out "$work/$name-passed.png"
    "$ofxhost" kept "$expected" "$work/$name-passed.png" "$scaled" "$work/$name-kept.pam"
    expected=$work/$name-kept.pam
  fi
  # A premultiplied Source renders premultiplied: its rounding and the straight render's, premultiplied after, may
  # part by a step of the world, which for short images is 2 of 65535 and the rounding to them on either side.
  tolerance=0
  [[ $depth == float || $options == *premultiplied* ]] && tolerance=1
  [[ $depth == short && $options == *premultiplied* ]] && tolerance=3
  "$host" compare "$out" "$expected" --tolerance "$tolerance" >"$work/$name.compare" ||
    fail "$name: the bundle's render differs from skarvel-host's: $(head -2 "$work/$name.compare")"
  pass
done
echo "ok: ${#cases[@]} renders at byte, short and float equal skarvel-host's"

# The layer is the Source clip's region of definition, wherever the images' bounds lie within it: Source and
# Output images that leave out L, B, R, T pixels of the picture's left, bottom, right and top, with and without the
# region in the images; and a clip whose region has no ends, where the layer is the image's bounds and canonical
# points are the image's pixels. The reference is skarvel-host's render of the pixels the images hold, the points
# moved as much left and up as the crop.
regions=(
  "crop             8  byte  20,10,15,12 "
  "crop-unmarked    8  byte  20,10,15,12 --no-image-region"
  "crop-short       16 short 7,4,3,9     --no-image-region --rows down"
  "crop-float       16 float 7,4,3,9     --no-image-region"
  "endless          8  byte  0,0,0,0     --infinite"
  "endless-unmarked 8  byte  0,0,0,0     --infinite --no-image-region"
  "endless-crop     8  byte  20,10,15,12 --infinite --rows padded"
)
for row in "${regions[@]}"; do
  read -r name picture depth crop options <<<"$row"
  in=${pictures[$picture]}
  w=$(width_of "$in") h=$(height_of "$in")
  IFS=, read -r left bottom right top <<<"$crop"
  ax=$((w / 4)) ay=$((h / 2 - 7)) bx=$((w * 3 / 4)) by=$((h / 2 + 5))
  bits=8 ref=$work/$name-ref.pam tolerance=0
  [[ $depth != byte ]] && bits=16
  [[ $depth == short ]] && ref=$work/$name-ref.png
  [[ $depth == float ]] && tolerance=1
  "$ofxhost" crop "$in" "$work/$name-in.pam" "$crop"
  "$host" render --in "$work/$name-in.pam" --depth "$bits" --point-a "$((ax - left)),$((ay - top))" \
    --point-b "$((bx - left)),$((by - top))" --amount 150 --out "$ref"
  # shellcheck disable=SC2086
  "$ofxhost" --bundle "$bundle" --in "$in" --depth "$depth" --crop "$crop" --param "point a=$ax,$((h - ay))" \
    --param "point b=$bx,$((h - by))" --param skarvel=150 --out "$work/$name-out.pam" $options >"$work/$name.log" 2>&1 ||
    fail "$name: $(cat "$work/$name.log")"
  if [[ $depth == short ]]; then
    "$host" render --in "$work/$name-in.pam" --depth 16 --amount 0 --out "$work/$name-passed.png"
    "$ofxhost" kept "$ref" "$work/$name-passed.png" "$work/$name-in.pam" "$work/$name-kept.pam"
    ref=$work/$name-kept.pam
  fi
  "$host" compare "$work/$name-out.pam" "$ref" --tolerance "$tolerance" >"$work/$name.compare" ||
    fail "$name: the opening is not where the clip's region puts it: $(head -2 "$work/$name.compare")"
  pass
done
echo "ok: ${#regions[@]} images cropped within the clip's region and clips without ends render the opening where the region puts it"

# The slider at 0, points that coincide, a slider below 0: the bundle says the frame is the Source, and rendered
# anyway it passes the picture through.
grid=$work/grid.pam
for row in "slider0 160,180 480,180 0" "coincident 300,100 300,100 120" "negative 160,180 480,180 -5"; do
  read -r name a b amount <<<"$row"
  for render in "" --render-identity; do
    # shellcheck disable=SC2086
    "$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/$name.pam" --param "point a=$a" --param "point b=$b" \
      --param "skarvel=$amount" $render >"$work/$name.log" 2>&1 || fail "$name $render: $(cat "$work/$name.log")"
    [[ -n $render ]] || grep -qx "time 0: identity" "$work/$name.log" || fail "$name: not an identity"
    "$host" compare "$work/$name.pam" "$grid" >/dev/null || fail "$name $render: the picture did not pass through"
    pass
  done
done
echo "ok: slider 0, coincident points and a negative slider pass the picture through, as identities and rendered"

# A Source of one colour throughout, in the image's own values: light at alpha 0 in premultiplied images, and alphas
# that nothing may be divided by. The band of A (160, 180) to B (480, 180) is 160 < x < 480: every pixel outside it
# must be the Source's to the bit, at slider 100 and rendered at slider 0, and no sample may be infinite or not a
# number.
fills=(
  "byte-light       byte  premultiplied 128,64,255,0"
  "short-light      short premultiplied 30000,15000,65535,0"
  "float-light      float premultiplied 0.5,0.25,4,0"
  "float-tiny       float premultiplied 0.5,0.5,0.5,1e-39"
  "float-zero       float premultiplied 0,0,0,0"
  "float-below-0    float premultiplied 0.5,-0.25,2,-0.5"
  "straight-tiny    float straight      0.5,0.5,0.5,1e-39"
  "straight-zero    float straight      0.5,0.5,0.5,0"
  "straight-below-0 float straight      0.5,0.5,0.5,-0.5"
)
for row in "${fills[@]}"; do
  read -r name depth premult fill <<<"$row"
  for amount in 100 0; do
    log=$work/fill-$name-$amount.log
    "$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/fill-$name-$amount.pam" --depth "$depth" \
      --premult "$premult" --fill "$fill" --param "point a=160,180" --param "point b=480,180" \
      --param "skarvel=$amount" --render-identity --unmoved 161,480 >"$log" 2>&1 || fail "$name at $amount: $(cat "$log")"
    grep -qx "unmoved pixels differing: 0" "$log" ||
      fail "$name at $amount: pixels the effect does not move changed: $(cat "$log")"
    grep -qx "samples not finite: 0" "$log" || fail "$name at $amount: $(grep finite "$log")"
  done
  pass
done
echo "ok: ${#fills[@]} Sources of light at alpha 0 and of tiny, zero and negative alpha keep every pixel the effect does not move, and nothing comes out infinite"

# Keyframes: the slider from 0 at frame 0 to 200 at frame 10 and Point B moving, read at the render's time; the
# frames rendered at once on one instance equal those rendered one at a time, and skarvel-host's at those values.
keys=(--param "skarvel=0@0;200@10" --param "point a=160,180" --param "point b=400,100@0;560,260@10")
times=()
for t in 1 2 3 4 5 6 7 8 9 10; do times+=(--time "$t"); done
"$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/seq-%d.pam" "${keys[@]}" "${times[@]}" >"$work/seq.log" 2>&1 ||
  fail "keyframes: $(cat "$work/seq.log")"
"$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/par-%d.pam" "${keys[@]}" "${times[@]}" --concurrent \
  --rows down >"$work/par.log" 2>&1 || fail "renders at once: $(cat "$work/par.log")"
# Renders at once with the host's threads lent one call at a time: the calls refused go to the pool.
"$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/lent-%d.pam" "${keys[@]}" "${times[@]}" --concurrent \
  --threads 4 >"$work/lent.log" 2>&1 || fail "renders at once on lent threads: $(cat "$work/lent.log")"
for t in 1 2 3 4 5 6 7 8 9 10; do
  cmp -s "$work/seq-$t.pam" "$work/par-$t.pam" || fail "frame $t rendered at once differs from one at a time"
  cmp -s "$work/seq-$t.pam" "$work/lent-$t.pam" || fail "frame $t rendered at once on lent threads differs"
done
for t in 2 5 10; do
  bx=$((400 + 16 * t)) by=$((360 - (100 + 16 * t)))
  "$host" render --in "$grid" --point-a 160,180 --point-b "$bx,$by" --amount $((20 * t)) --out "$work/keys-ref-$t.pam"
  "$host" compare "$work/seq-$t.pam" "$work/keys-ref-$t.pam" >/dev/null ||
    fail "frame $t of the keyframes differs from skarvel-host's at slider $((20 * t))"
done
pass
echo "ok: keyframed slider and point at frames 1 to 10, rendered at once (on the pool and on lent threads) and one at a time alike, equal skarvel-host's"

# A host that loads the bundle twice and unloads it once, or unloads it against the rules, while an instance lives:
# the instance's next frames render as they did.
for reload in twice unload; do
  "$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/reload-$reload-%d.pam" "${keys[@]}" --time 1 --time 2 --time 3 \
    --reload "$reload" >"$work/reload-$reload.log" 2>&1 || fail "reload $reload: $(cat "$work/reload-$reload.log")"
  grep -q "^reload: " "$work/reload-$reload.log" || fail "reload $reload: the host sent no reload"
  for t in 1 2 3; do
    cmp -s "$work/reload-$reload-$t.pam" "$work/seq-$t.pam" || fail "reload $reload: frame $t differs"
  done
  pass
done
echo "ok: frames after a second load and an unload, and after an unload alone, with the instance alive, render as before"

# Memory given back: eight float frames at once keep a slot each, one frame after them keeps one slot, and a purge
# of the caches leaves the process within 10% of where it was before the renders; the frames, and the first again
# after the purge, are those rendered one at a time. The figures need the C library's allocator, not a sanitizer's.
float8=()
for t in 1 2 3 4 5 6 7 8; do float8+=(--time "$t"); done
"$ofxhost" --bundle "$bundle" --in "$grid" --depth float --out "$work/fseq-%d.pam" "${keys[@]}" "${float8[@]}" \
  >"$work/fseq.log" 2>&1 || fail "float frames: $(cat "$work/fseq.log")"
# The eight meet in the multithread suite's first call, each with its slot taken: without that, a render could end
# before the last began and leave fewer slots to give back.
"$ofxhost" --bundle "$bundle" --in "$grid" --depth float --out "$work/purge-%d.pam" "${keys[@]}" "${float8[@]}" \
  --concurrent --threads 2 --meet 8 --purge >"$work/purge.log" 2>&1 || fail "purge: $(cat "$work/purge.log")"
for t in 1 2 3 4 5 6 7 8; do
  cmp -s "$work/purge-$t.pam" "$work/fseq-$t.pam" || fail "purge: float frame $t differs from the one rendered alone"
done
if [[ $sanitized != 1 ]]; then
  # memory: B MB before the renders, A after them, O after one more alone, P after the purge
  read -r before after alone purged < <(sed -nE 's/^memory: ([0-9.]+) MB before the renders, ([0-9.]+) after them, ([0-9.]+) after one more alone, ([0-9.]+) after the purge$/\1 \2 \3 \4/p' "$work/purge.log")
  [[ -n ${purged:-} ]] || fail "purge: no memory figures: $(cat "$work/purge.log")"
  # Eight float worlds of the grid, an output a slot: each frame's Source is read where it lies.
  worlds=$(awk 'BEGIN { printf "%.1f", 8 * 640 * 360 * 16 / 1048576 }')
  awk -v b="$before" -v a="$after" -v o="$alone" -v p="$purged" -v w="$worlds" \
    'BEGIN { exit !(a - b >= 0.75 * w && o - b <= 0.25 * w && p <= 1.1 * b) }' ||
    fail "purge: $before MB before eight renders at once, $after after them ($worlds MB of worlds), $alone after one more, $purged after the purge"
  echo "ok: memory $before MB before eight float renders at once, $after after them, $alone after one more alone, $purged after the purge"
fi
pass

# Short pixels the effect leaves come out as they went in, at every slider, straight and premultiplied: beyond Point A
# and Point B of a flat axis (columns 0 to 60 and 250 on of the picture, whose band is 60 < x < 250) every sample is
# the picture's, and at slider 0, rendered rather than passed through, the whole picture is.
"$ofxhost" premultiply "${pictures[16]}" "$work/picture16-premultiplied.pam"
for row in "0 0 -1" "0 0 -1 --draft" "40 60 250" "120 60 250 --draft" "250 60 250 --premult opaque" \
  "0 0 -1 --premult premultiplied" "180 60 250 --premult premultiplied --rows down"; do
  read -r amount first last options <<<"$row"
  name=untouched-$amount${options//[ -]/}
  picture=${pictures[16]}
  [[ $options == *premultiplied* ]] && picture=$work/picture16-premultiplied.pam
  # shellcheck disable=SC2086
  "$ofxhost" --bundle "$bundle" --in "${pictures[16]}" --depth short --param "pointA=60,91" --param "pointB=250,91" \
    --param "skarvel=$amount" --render-identity --out "$work/$name.pam" $options >"$work/$name.log" 2>&1 ||
    fail "$name: $(cat "$work/$name.log")"
  if ((last < 0)); then
    python3 "$here/untouched.py" "$picture" "$work/$name.pam" || fail "$name: a short sample moved at slider 0"
  else
    python3 "$here/untouched.py" "$picture" "$work/$name.pam" "$first" "$last" ||
      fail "$name: a short sample beyond the points moved"
  fi
  pass
done
echo "ok: short samples the effect leaves are the picture's own at sliders 0 to 250"

# Tiles: the window rendered as tiles one after another equals it rendered whole, every byte of the Output image
# (float bits included). A first window converts only the Source pixels its own pixels can reach; on an instance of
# its own per tile, nothing an earlier tile converted is there to hide a pixel it missed. Tiles on one instance
# convert, from the second on, what the whole frame can reach.
tiles=(
  "byte-tiles     8a  byte  120 --param pointA=30,150 --param pointB=290,40 --tiles 37x23"
  "short-tiles    16  short 150 --param pointA=60,90 --param pointB=250,90 --tiles 64x48 --tile-instances --premult premultiplied --rows down"
  "float-tiles    16  float 200 --param pointA=100,20 --param pointB=120,170 --tiles 45x40 --tile-instances"
  "float-shared   16  float 200 --param pointA=100,20 --param pointB=120,170 --tiles 45x40"
  "float-draft    16  float 250 --param pointA=30,30 --param pointB=300,160 --tiles 50x50 --tile-instances --draft --par 2 --window 30,20,200,170"
  "float-scale    16  float 100 --param pointA=60,90 --param pointB=250,90 --tiles 29x31 --tile-instances --scale 0.5 --full 644x362 --premult premultiplied"
)
for row in "${tiles[@]}"; do
  read -r name picture depth amount options <<<"$row"
  # shellcheck disable=SC2086
  set -- $options
  whole=()
  while (($#)); do
    case $1 in
      --tiles) shift 2 ;;
      --tile-instances) shift ;;
      *)
        whole+=("$1")
        shift
        ;;
    esac
  done
  common=(--bundle "$bundle" --in "${pictures[$picture]}" --depth "$depth" --param "skarvel=$amount")
  "$ofxhost" "${common[@]}" "${whole[@]}" --out "$work/$name-whole.raw" >"$work/$name-whole.log" 2>&1 ||
    fail "$name: $(cat "$work/$name-whole.log")"
  # shellcheck disable=SC2086
  "$ofxhost" "${common[@]}" $options --out "$work/$name.raw" >"$work/$name.log" 2>&1 || fail "$name: $(cat "$work/$name.log")"
  cmp -s "$work/$name.raw" "$work/$name-whole.raw" || fail "$name: the tiles differ from the window rendered whole"
  pass
done
# A float Source is rendered where it lies, unconverted; one whose rows do not lie on 16 bytes (padded) goes through
# the float world. Both give the same bytes, float bits included, straight and premultiplied (the picture's bands of
# no, a fifth and full alpha weigh its samples): rows going up or down, the frame whole, a window of it, or tiles.
for kind in straight premultiplied; do
  inplace=(--bundle "$bundle" --in "${pictures[16]}" --depth float --premult "$kind" --param skarvel=150
    --param pointA=60,40 --param pointB=250,150)
  for shape in "" "--window 30,20,200,170" "--tiles 45x40" "--draft"; do
    # shellcheck disable=SC2086
    "$ofxhost" "${inplace[@]}" $shape --rows padded --out "$work/inplace-converted.raw" >"$work/inplace.log" 2>&1 ||
      fail "$kind float, padded rows $shape: $(cat "$work/inplace.log")"
    for rows in up down; do
      # shellcheck disable=SC2086
      "$ofxhost" "${inplace[@]}" $shape --rows "$rows" --out "$work/inplace-$rows.raw" >"$work/inplace.log" 2>&1 ||
        fail "$kind float, rows $rows $shape: $(cat "$work/inplace.log")"
      cmp -s "$work/inplace-$rows.raw" "$work/inplace-converted.raw" ||
        fail "$kind float rendered where it lies (rows $rows $shape) differs from it converted"
    done
  done
done
pass
echo "ok: a float Source rendered where it lies equals it converted, straight and premultiplied, whole, in a window, as tiles and in draft"

# Tiles of frame after frame on one instance: what a slot converted of one frame's Source is never taken for the
# next's.
"$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/seq-tiles-%d.pam" "${keys[@]}" "${times[@]}" --tiles 90x70 \
  >"$work/seq-tiles.log" 2>&1 || fail "keyframes as tiles: $(cat "$work/seq-tiles.log")"
for t in 1 2 3 4 5 6 7 8 9 10; do
  cmp -s "$work/seq-tiles-$t.pam" "$work/seq-$t.pam" || fail "frame $t rendered as tiles differs from it rendered whole"
done
pass
echo "ok: ${#tiles[@]} windows rendered as tiles, and ten keyframed frames as tiles one after another, equal them rendered whole"

# What a user may type or a host may pass: each render fails with status 1 and one message, and the host goes on.
hostile=(
  "nan-slider      --param skarvel=nan"
  "nan-point       --param pointA=nan,100 --param skarvel=100"
  "inf-point       --param pointB=100,inf --param skarvel=100"
  "zero-par        --par 0 --param pointA=100,100 --param pointB=300,200 --param skarvel=100"
  "nan-scale       --scale nan --param pointA=100,100 --param pointB=300,200 --param skarvel=100"
)
for row in "${hostile[@]}"; do
  read -r name options <<<"$row"
  status=0
  # shellcheck disable=SC2086
  "$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/$name.pam" $options >"$work/$name.log" 2>&1 || status=$?
  [[ $status == 1 ]] || fail "$name: exit status $status, not 1 (a failed render): $(cat "$work/$name.log")"
  grep -q "failed with status 1 and 1 message(s); OfxMessageError: TQ Skarvel: " "$work/$name.log" ||
    fail "$name: not one message with the failure: $(cat "$work/$name.log")"
  pass
done
echo "ok: ${#hostile[@]} hostile values fail their render with one message"

# Memory that cannot be had: the render's worlds do not fit in what the process may still map. The memory status
# and one message; not under the sanitizers, whose runtime maps address space of its own.
if [[ $sanitized != 1 ]]; then
  "$host" render --size 2000x2000 --out "$work/big.pam"
  status=0
  "$ofxhost" --bundle "$bundle" --in "$work/big.pam" --out "$work/big-out.pam" --param skarvel=100 \
    --memory-headroom 8 >"$work/memory.log" 2>&1 || status=$?
  [[ $status == 1 ]] && grep -q "failed with status 8 and 1 message(s)" "$work/memory.log" ||
    fail "a render without memory: exit status $status: $(cat "$work/memory.log")"
  pass
fi

# A slider beyond its range renders as its largest value.
"$host" render --in "$grid" --amount 250 --out "$work/max-ref.pam"
"$ofxhost" --bundle "$bundle" --in "$grid" --out "$work/max.pam" --param "skarvel=1e300" >/dev/null ||
  fail "a slider of 1e300 did not render"
"$host" compare "$work/max.pam" "$work/max-ref.pam" >/dev/null || fail "a slider of 1e300 does not render as 250"
pass

echo "bundle-test: $checks passed, 0 failed"
