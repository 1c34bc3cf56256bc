#!/usr/bin/env bash
# Runs a GoogleTest program of a windows build under Wine (wine-run.sh) and passes only when the
# program reported every case it set out to run: exit code 0 and GoogleTest's closing summary,
# with as many cases run as it announced, each passed or skipped. A program ended part-way (its
# display or wineserver taken down, the end of its Wine session, a TerminateProcess with code 0)
# may exit with 0 without that summary; here it fails. Each passing run adds one line, "<program>
# <cases>", to $XQV_BUILD_DIR/gtest-cases.txt, which the suite's scripts add up.
#
#   gtest-run.sh [--arch x86_64|i686] PROGRAM.exe [ARGS...]
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
program=$1
[ "$program" = --arch ] && program=$3
output=$(mktemp)
trap 'rm -f "$output"' EXIT

"$here/wine-run.sh" "$@" 2>&1 | tee "$output"
code=${PIPESTATUS[0]}

# The numbers of GoogleTest's opening and closing lines (the Windows runtime ends lines with CR).
number() { tr -d '\r' <"$output" | sed -n "$1" | tail -1; }
announced=$(number 's/^\[==========\] Running \([0-9]*\) tests\{0,1\} from .*/\1/p')
ran=$(number 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p')
passed=$(number 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p')
skipped=$(number 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p')

name=$(basename "$program" .exe)
fail() {
    echo "gtest-run: $name: $1" >&2
    exit 1
}
[ "$code" = 0 ] || fail "exit code $code"
[ -n "$announced" ] || fail "no GoogleTest output: the program did not run its cases"
[ -n "$ran" ] || fail "announced $announced cases but ended before GoogleTest's closing summary"
[ "$ran" = "$announced" ] || fail "announced $announced cases, the summary counts $ran"
[ "$(( ${passed:-0} + ${skipped:-0} ))" = "$ran" ] ||
    fail "$ran cases ran, but only ${passed:-0} passed and ${skipped:-0} were skipped"
[ -n "${XQV_BUILD_DIR:-}" ] && echo "$name $ran" >>"$XQV_BUILD_DIR/gtest-cases.txt"
exit 0
