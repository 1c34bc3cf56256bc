#!/usr/bin/env bash
# The script stage of a server update through the updater's window against the script library
# alone, on generated release scripts of 1,000, 10,000 and 100,000 statements (or the sizes
# given), each on a fresh copy of the same version 6 database on the test server. Needs the test
# environment (testenv/setup.sh) and a windows-test build (x86_64, or i686 with --arch i686) with
# the script_view_bench target built.
#   bench/script_view/run.sh [--arch i686] [STATEMENTS...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
arch=x86_64
if [ "${1:-}" = --arch ]; then arch=$2; shift 2; fi
build=$root/build/windows-test
[ "$arch" = i686 ] && build=$root/build/windows-test-i686
exe=$build/bin/script_view_bench.exe
[ -f "$exe" ] || { echo "no $exe: build the script_view_bench target first" >&2; exit 2; }
export XQV_ARCH=$arch
. "$root/testenv/env.sh"
cd "$build/bin"
XQV_FB_PORT=$FB_PORT XQV_FB_HOST=$FB_HOST XQV_FB_USER=$FB_USER XQV_FB_PASSWORD=$FB_PASSWORD \
    XQV_TESTENV_DIR=$TESTENV_DIR XQV_SOURCE_DIR=$root \
    "$root/testenv/wine-run.sh" --arch "$arch" "$exe" "$@"
