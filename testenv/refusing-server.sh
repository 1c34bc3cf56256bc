#!/usr/bin/env bash
# Runs a command against a second test server, on port 3052, that refuses every services request
# that has it attach a database for maintenance (the shutdown and online requests among them),
# as the Firebird 3 server does when its security database lies on a long path: it stores an
# item of 2 x that path's length + the user name + 51 bytes, and more than 255 is refused.
# Attachments and the statistics service work. The command finds the port in XQV_FB_PORT.
#
#   refusing-server.sh COMMAND [ARGS...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
dir=$TESTENV_DIR/refusing-server
# 120 bytes of folder names: 2 x (120 + 15) + 6 + 51 > 255.
long=$dir/$(printf 'security-%.0s' $(seq 12))/$(printf 'x%.0s' $(seq 12))
server() {
    bash "$XQV_ROOT/testenv/fb-server.sh" --instance "$dir" 3052 "$long/security3.fdb" "$@"
}
server start
trap 'server stop' EXIT
XQV_FB_PORT=3052 XQV_REFUSING_SERVER=1 "$@"
