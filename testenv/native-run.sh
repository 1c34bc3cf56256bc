#!/usr/bin/env bash
# Runs a native test program that talks to the test server from a short folder of the test
# environment, with the shared libraries beside it (hard links, or copies where none can be
# made). The Firebird client library tells the server the program's real path as its process
# name, which the server keeps in 255 bytes: from a clone in a deep folder the program could not
# read the monitoring tables, nor attach at all once the cut falls inside a Cyrillic letter.
#
#   native-run.sh PROGRAM [ARGS...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
program=$1
shift
dir=$TESTENV_REAL/bin/${program##*/}
rm -rf "$dir"
mkdir -p "$dir"
for file in "$program" "${program%/*}"/*.so; do
    [ -f "$file" ] || continue
    ln "$file" "$dir/" 2>/dev/null || cp "$file" "$dir/"
done
exec "$dir/${program##*/}" "$@"
