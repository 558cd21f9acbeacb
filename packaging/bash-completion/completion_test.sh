#!/usr/bin/env bash
# Tests the bash completion of the three programs: each case types a command
# line up to the cursor in a folder of sample files and compares the replies
# with the expected ones, sorted.
#   completion_test.sh DIR    DIR holds the completion files Tarnpack,
#                             Quiltor and Knobset
set -uo pipefail
dir=$(realpath "${1:?usage: completion_test.sh DIR}")
for program in Tarnpack Quiltor Knobset; do
  # shellcheck disable=SC1090
  source "$dir/$program" || { echo "FAIL: $dir/$program does not load"; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir work 'my dir'
: >fw.hdf
: >OLD.HDF
: >fw.nfo
: >hdfbin-1-010000.raw
: >hdfbin-3-200000.raw
: >hdfbin-x-000000.raw
: >00200000.bin
: >00200100.BIN
: >notes.txt

failures=0
# The options completion sets, recorded: outside bash's own completion the
# builtin would only refuse.
compopt() { options_set+=" $*"; }
# complete_line LINE: completes LINE (the cursor at its end) with the
# function complete has for its first word, leaving the replies in
# COMPREPLY and the options it set in options_set.
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  # Words as bash splits them: at blanks and at the characters of
  # COMP_WORDBREAKS ("=" among them by default).
  local split=${line//=/ = }
  read -r -a COMP_WORDS <<<"$split"
  [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  COMPREPLY=()
  options_set=
  "$function" 2>/dev/null
}

# expect LINE EXPECTED...: completes LINE and compares the sorted replies.
expect() {
  local line=$1
  shift
  complete_line "$line"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]+"${COMPREPLY[@]}"}" | sort | tr '\n' '|')
  want=$(printf '%s\n' "$@" | sort | tr '\n' '|')
  [ $# -eq 0 ] && want='|'
  [ "${#COMPREPLY[@]}" -eq 0 ] && got='|'
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

expect 'Tarnpack ' u unpack p pack c compress l list map diff repack
expect 'Tarnpack c' c compress
expect 'Tarnpack m' map
expect 'Tarnpack d' diff
expect 'Tarnpack r' repack
expect 'Tarnpack u ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack l f' fw.hdf
expect 'Tarnpack LIST f' fw.hdf
expect 'Tarnpack c ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack p -' -m= -t= -f= -s= -id= -id1= -id2=
expect 'Tarnpack u -' -t=
expect 'Tarnpack p -m=' 1 2 3
expect 'Tarnpack p -t=' 1 3
expect 'Tarnpack p -s=' '*' 32758
expect 'Tarnpack p -id='
expect 'Tarnpack x '
expect 'Tarnpack x -'
# map and diff: their options, and HDF files for both names.
# "-" after -j: the JSON to standard output.
expect 'Tarnpack map -' -j - -x
expect 'Tarnpack MAP -x' -x
expect 'Tarnpack diff -' -j -
expect 'Tarnpack diff -j' -j
expect 'Tarnpack diff -x'
expect 'Tarnpack map ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack map -j fw.hdf ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack diff O' OLD.HDF
expect 'Tarnpack diff OLD.HDF f' fw.hdf
# repack: two HDF files, no option.
expect 'Tarnpack repack ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack repack OLD.HDF ' 'my dir/' work/ fw.hdf OLD.HDF
expect 'Tarnpack repack -'
expect 'Quiltor ' 'my dir/' work/ 00200000.bin 00200100.BIN
expect 'Quiltor 002001' 00200100.BIN
expect 'Quiltor 00*.bin ' 'my dir/' work/ hdfbin-1-010000.raw hdfbin-3-200000.raw hdfbin-x-000000.raw
expect 'Quiltor 00*.bin out.raw '
expect 'Knobset '

# An option that takes a value leaves the cursor after its "="; one that
# takes none is followed by a space.
for line in 'Tarnpack p -' 'Tarnpack u -' 'Tarnpack map -' 'Tarnpack diff -'; do
  complete_line "$line"
  case $line in
    *' p -' | *' u -') want=' -o nospace' ;;
    *) want= ;;
  esac
  [ "$options_set" = "$want" ] || { echo "FAIL: '$line' sets '$options_set', want '$want'"; failures=$((failures + 1)); }
done

# With "=" not splitting words, the replies carry the whole option.
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
COMP_LINE='Tarnpack p -m='
COMP_POINT=${#COMP_LINE}
COMP_WORDS=(Tarnpack p -m=)
COMP_CWORD=2
_Tarnpack 2>/dev/null
[ "${COMPREPLY[*]}" = "-m=1 -m=2 -m=3" ] || { echo "FAIL: without = in COMP_WORDBREAKS: ${COMPREPLY[*]}"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "completion: all cases passed"
exit $((failures > 0))
