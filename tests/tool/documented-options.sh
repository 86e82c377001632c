#!/usr/bin/env bash
# Every command and option that skarvel-host's help lists is in the bash completion, the manual page and the
# reference page, and none of those offers one the tool does not have; so are its exit statuses and signals.
#   documented-options.sh SKARVEL_HOST SOURCE_DIR
set -uo pipefail
tool=$1
source_dir=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The options a help text lists: every --word in it, and the short forms the top-level usage names.
help_options() { grep -oE -- '(^|[^a-z-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u; }

commands=$("$tool" --help | sed -nE 's/^  ([a-z]+)  .*/\1/p')
[[ -n $commands ]] || fail "no commands found in skarvel-host --help"
# What may stand in the command's place besides the commands; the usage must name each.
top_level="--help --version -V"
for word in $top_level; do
  "$tool" --help | grep -qE -- "(^|[ (])$word([ )]|$)" || fail "skarvel-host --help does not name $word"
done
# Each command's options as its help lists them, and --help, which every command takes.
command_options() { { "$tool" "$1" --help | help_options | grep -vxF -- "$1"; echo --help; } | sort -u; }

# The completion, run by bash itself: what it offers at each command's options and at the command's place.
source "$source_dir/tool/skarvel-host.bash" || fail "the completion does not load"
complete -p skarvel-host >/dev/null || fail "the completion registers nothing for skarvel-host"
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _skarvel_host
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
expected_top=$(printf '%s\n' $commands $top_level | sort -u)
[[ $(offered skarvel-host '') == "$expected_top" ]] ||
  fail "completion at the command: offers [$(offered skarvel-host '' | xargs)], help lists [$(echo $expected_top)]"
for command in $commands --version; do
  listed=$(command_options $command)
  [[ $(offered skarvel-host $command --) == "$listed" ]] ||
    fail "completion after '$command': offers [$(offered skarvel-host $command -- | xargs)], help lists [$(echo $listed)]"
done

# The manual page as man renders it, on lines too wide to hyphenate anything.
page=$(MANWIDTH=1000 man -l "$source_dir/tool/skarvel-host.1" 2>&1) || fail "man -l cannot render the page"
all_options=$(for command in $commands --version; do command_options $command; done; echo --version)
all_options=$(printf '%s\n' $all_options | sort -u)
for option in $all_options; do
  grep -qE -- "^ +$option( |,|$)" <<<"$page" || fail "the manual page has no entry for $option"
done
for command in $commands; do
  grep -qE -- "^ +$command( |$)" <<<"$page" || fail "the manual page has no entry for the command $command"
done
for option in $(help_options <<<"$page"); do
  grep -qxF -- "$option" <<<"$all_options" || fail "the manual page names $option, which no help lists"
done

# The reference page names each option in code.
reference=$source_dir/docs/skarvel-host.md
if [[ -f $reference ]]; then
  for option in $all_options; do
    grep -qF -- "\`$option" "$reference" || fail "docs/skarvel-host.md does not name $option"
  done
  for option in $(help_options <"$reference"); do
    grep -qxF -- "$option" <<<"$all_options" || fail "docs/skarvel-host.md names $option, which no help lists"
  done
else
  fail "docs/skarvel-host.md is missing"
fi

# The exit statuses the commands' help lists, and the signals behind them, are those of the manual page's EXIT
# STATUS and of the reference page's table.
help_statuses=$(for command in $commands --version; do
  "$tool" $command --help | sed -n '/^exit status:/,$p' | sed -E 's/[0-9]+ \+ the signal//'
done)
listed_statuses() { grep -oE '(^|[ (])[0-9]+([ ,;:)]|$)' | grep -oE '[0-9]+' | sort -un | xargs; }
from_help=$(listed_statuses <<<"$help_statuses")
man_section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page")
from_man=$(sed -nE 's/^ {7}([0-9]+(, [0-9]+)*).*/\1/p' <<<"$man_section" | listed_statuses)
[[ $from_man == "$from_help" ]] || fail "the manual page's exit statuses are [$from_man], the help lists [$from_help]"
if [[ -f $reference ]]; then
  table=$(sed -n '/^## Exit status/,/^## [A-Z]/p' "$reference")
  from_reference=$(sed -nE 's/^\| ([0-9]+(, [0-9]+)*) \|.*/\1/p' <<<"$table" | listed_statuses)
  [[ $from_reference == "$from_help" ]] ||
    fail "docs/skarvel-host.md's exit statuses are [$from_reference], the help lists [$from_help]"
fi
for signal in $(grep -oE 'SIG[A-Z]+' <<<"$help_statuses" | sort -u); do
  grep -q "$signal" <<<"$man_section" || fail "the manual page's EXIT STATUS does not name $signal"
  [[ ! -f $reference ]] || grep -q "$signal" <<<"$table" || fail "docs/skarvel-host.md's exit status table does not name $signal"
done

[[ $failures -eq 0 ]] && echo "every option is documented: $(echo $all_options | wc -w) options, $(echo $commands | wc -w) commands"
exit $((failures > 0))
