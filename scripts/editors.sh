# Sourced by the hosts stage and docs/make-images: Shotcut and Kdenlive started under an X server of their own, each
# program in a process group of its own (setsid) that is ended by its id, with a home folder under the caller's
# work folder so that nothing of the user's settings is read or written.

# editors_xvfb DIR WxH: starts Xvfb on a free display, exports DISPLAY and sets xvfb_group.
editors_xvfb() {
  local dir=$1 size=$2
  rm -f "$dir/display"
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_group=$!
  local i
  for i in $(seq 50); do
    [[ -s $dir/display ]] && break
    sleep 0.1
  done
  [[ -s $dir/display ]] || return 1
  export DISPLAY=:$(cat "$dir/display")
}

# editors_end GROUP [SIGNAL]: ends a process group started here, by its id; SIGKILL unless told, since Shotcut ignores
# SIGTERM. Xvfb is given SIGTERM, on which it removes its socket.
editors_end() {
  kill "-${2:-KILL}" -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# editors_home DIR: an empty home with its own XDG folders and temporary folder (Kdenlive keeps the lock that tells
# it of a crash there), exported for the programs started after it.
editors_home() {
  rm -rf "$1"
  mkdir -p "$1/config" "$1/data" "$1/cache" "$1/tmp" "$1/run"
  chmod 700 "$1/run"
  export HOME=$1 XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/run \
    TMPDIR=$1/tmp
}

# shotcut_tree DIR FOLDER: Shotcut reads filter descriptions only from ../share/shotcut/qml/filters beside its own
# executable, so a copy of it runs from DIR with Shotcut's own QML linked in and FOLDER as filters/skarvel.
shotcut_tree() {
  local dir=$1 folder=$2 entry
  rm -rf "$dir"
  mkdir -p "$dir/bin" "$dir/share/shotcut/qml/filters"
  cp /usr/bin/shotcut "$dir/bin/"
  for entry in /usr/share/shotcut/*; do
    [[ ${entry##*/} == qml ]] || ln -s "$entry" "$dir/share/shotcut/"
  done
  for entry in /usr/share/shotcut/qml/*; do
    [[ ${entry##*/} == filters ]] || ln -s "$entry" "$dir/share/shotcut/qml/"
  done
  for entry in /usr/share/shotcut/qml/filters/*; do
    ln -s "$entry" "$dir/share/shotcut/qml/filters/"
  done
  ln -s "$folder" "$dir/share/shotcut/qml/filters/skarvel"
}

# shotcut_env: what Shotcut is started with. With Mesa's software OpenGL under Xvfb, Qt Quick draws none of the items
# over Shotcut's video (its filters' on-screen controls, ours too) while it keeps a depth buffer; without one it
# orders them by drawing order alone, which is all a flat overlay needs.
shotcut_env() {
  export QSG_NO_DEPTH_BUFFER=1
}

# editors_wait SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds, or fails after SECONDS.
editors_wait() {
  local tries=$(($1 * 10)) i
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
