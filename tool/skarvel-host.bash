# bash completion for skarvel-host: its commands, each command's options and the values they take.
# Installed as /usr/share/bash-completion/completions/skarvel-host; plain bash builtins, so it also works sourced
# on its own without the bash-completion package.

_skarvel_host_files() {
  # One file name a line, so names with spaces stay whole.
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$1"))
}

_skarvel_host() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --out=FILE reaches here as "--out" "=" "FILE", since = breaks words.
  if [[ $prev == = ]] && ((COMP_CWORD > 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == = ]]; then
    prev=$prev cur=
  fi
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "render info compare --help --version -V" -- "$cur"))
    return
  fi

  local options
  case ${COMP_WORDS[1]} in
    render)
      options="--help --in --pattern --size --point-a --point-b --amount --quality --alpha --depth --downsample --par
               --extent --threads --module --frames --fps --out --png-compression --stats"
      ;;
    info | --version | -V) options="--help --module" ;;
    compare) options="--help --tolerance" ;;
    *) return ;;
  esac

  case $prev in
    --in | --out | --module)
      _skarvel_host_files "$cur"
      return
      ;;
    --pattern) COMPREPLY=($(compgen -W "grid ramp" -- "$cur")); return ;;
    --quality) COMPREPLY=($(compgen -W "draft high" -- "$cur")); return ;;
    --alpha) COMPREPLY=($(compgen -W "weighted channels" -- "$cur")); return ;;
    --depth) COMPREPLY=($(compgen -W "8 16" -- "$cur")); return ;;
    --png-compression) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")); return ;;
    # Numbers and points: nothing to offer, and no file names either.
    --size | --point-a | --point-b | --amount | --downsample | --par | --extent | --threads | --frames | --fps | \
      --tolerance)
      COMPREPLY=()
      return
      ;;
  esac

  if [[ $cur == -* || ${COMP_WORDS[1]} != compare ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    _skarvel_host_files "$cur"  # the two images compare reads
  fi
}

complete -F _skarvel_host skarvel-host
