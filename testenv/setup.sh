#!/usr/bin/env bash
# Brings the test environment of one build (XQV_ARCH, see env.sh) up: the Russian locale, the
# 64-bit Wine prefix with a warm persistent wineserver, an Xvfb display, and the private
# Firebird 3 server on 127.0.0.1:3051.
# Idempotent: whatever already runs is left running. testenv/stop.sh takes it all down.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# TESTENV_DIR becomes a link to the environment's short real folder (see env.sh). Real folders
# whose link is gone (a clone removed, a build folder wiped) are removed first. An environment
# that an earlier version kept in the build folder itself is made anew, unless it runs.
place_environment() {
    local real owner
    for real in /var/tmp/xqv/*/; do
        real=${real%/}
        [ -f "$real/owner" ] || continue
        owner=$(cat "$real/owner")
        [ "$(readlink "$owner" 2>/dev/null)" = "$real" ] && continue
        log "removing $real, the environment of $owner, which is gone"
        mountpoint -q "$real/smalldrive" && umount "$real/smalldrive"
        # A test ended half-way may have left a folder immutable.
        chattr -R -i "$real" 2>/dev/null || true
        rm -rf "$real" || log "cannot remove all of $real; it is left as it is"
    done
    if [ -d "$TESTENV_DIR" ] && [ ! -L "$TESTENV_DIR" ]; then
        if [ -f "$FB_DIR/server.pid" ] && kill -0 "$(cat "$FB_DIR/server.pid")" 2>/dev/null; then
            log "the environment in $TESTENV_DIR runs; it stays where it is until testenv/stop.sh"
            return
        fi
        log "moving the environment from $TESTENV_DIR to $TESTENV_REAL: it is made anew"
        mountpoint -q "$SMALL_DRIVE_DIR" && umount "$SMALL_DRIVE_DIR"
        chattr -R -i "$TESTENV_DIR" 2>/dev/null || true
        rm -rf "$TESTENV_DIR"
    fi
    mkdir -p "$TESTENV_REAL" "${TESTENV_DIR%/*}"
    ln -sfn "$TESTENV_REAL" "$TESTENV_DIR"
    echo "$TESTENV_DIR" >"$TESTENV_REAL/owner"
}

setup_locale() {
    [ -f "$LOCALE_DIR/ru_RU.UTF-8/LC_CTYPE" ] && return
    log "generating ru_RU.UTF-8 into $LOCALE_DIR"
    mkdir -p "$LOCALE_DIR"
    # localedef warns about harmless things and then exits 1; the files are what counts.
    localedef -i ru_RU -f UTF-8 "$LOCALE_DIR/ru_RU.UTF-8" 2>/dev/null || true
    [ -f "$LOCALE_DIR/ru_RU.UTF-8/LC_CTYPE" ] || { log "localedef failed"; exit 1; }
}

# A Wine program run by the 64-bit loader, which alone creates the 64-bit prefix.
prefix_wine() { WINELOADER=$PREFIX_LOADER with_wine_env "$PREFIX_LOADER" "$@"; }

setup_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        log "creating the Wine prefix $WINEPREFIX"
        prefix_wine wineboot -i </dev/null >/dev/null 2>&1
        with_wine_env "$WINESERVER" -w
        # Xvfb has no window manager: Wine draws the title bars and frames itself, so windows
        # look (and screenshots show them) as on Windows.
        prefix_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
            </dev/null >/dev/null 2>&1
        prefix_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
            </dev/null >/dev/null 2>&1
        with_wine_env "$WINESERVER" -w
    fi
    # The build folder as a drive of its own: Wine names a file through the drive whose folder
    # holds it most closely, so the build's programs and files keep short Windows names (well
    # inside MAX_PATH) wherever the clone lies.
    ln -sfn "$XQV_BUILD" "$WINEPREFIX/dosdevices/$BUILD_DRIVE"
    # A persistent, warmed-up server makes every later Wine start fast and keeps Wine services
    # alive between calls. Its output must be redirected or output-capturing callers hang.
    with_wine_env "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
    with_wine_env "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1
}

display_alive() {
    [ -f "$XVFB_PIDFILE" ] && kill -0 "$(cat "$XVFB_PIDFILE")" 2>/dev/null
}

setup_display() {
    display_alive && return
    local n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >"$TESTENV_DIR/xvfb.log" 2>&1 &
        echo $! >"$XVFB_PIDFILE"
        echo ":$n" >"$XVFB_DISPLAYFILE"
        local i
        for i in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { log "Xvfb on :$n"; return; }
            kill -0 "$(cat "$XVFB_PIDFILE")" 2>/dev/null || break
            sleep 0.1
        done
        rm -f "$XVFB_PIDFILE" "$XVFB_DISPLAYFILE"
    done
    log "could not start Xvfb"
    exit 1
}

isql() { isql-fb -q -user "$FB_USER" "$@"; }

# SYSDBA of the copied security database has the password Debian generated; the tests use
# the one in testenv.conf.
set_sysdba_password() {
    local probe="$FB_DIR/probe.fdb"
    rm -f "$probe"
    if echo "CREATE DATABASE '$FB_HOST/$FB_PORT:$probe';" |
        isql -password "$FB_PASSWORD" >/dev/null 2>&1; then
        rm -f "$probe"
        return
    fi
    local debian
    debian=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password)
    log "setting the test SYSDBA password"
    printf "CREATE DATABASE '%s';\nALTER USER SYSDBA PASSWORD '%s';\nCOMMIT;\n" \
        "$FB_HOST/$FB_PORT:$probe" "$FB_PASSWORD" | isql -password "$debian"
    rm -f "$probe"
}

setup_firebird() {
    bash "$XQV_ROOT/testenv/fb-server.sh" start
    set_sysdba_password
}

# Two limits of the test server that only a deep clone and a non-ASCII location show, tried here
# so that they stop the set-up with their cause instead of failing tests one by one: an
# attachment to a database whose path holds Cyrillic letters, blanks and "№", and a services
# request naming it, the shutdown and online the product sends.
self_check() {
    local dir="$FB_DIR/проверка сервера №1" out
    local database="$dir/база.fdb" script="$FB_DIR/self-check.sql"
    rm -rf "$dir"
    mkdir -p "$dir"
    printf "CREATE DATABASE '%s';\n" "$FB_HOST/$FB_PORT:$database" >"$script"
    if ! out=$(LC_ALL=$FB_LOCALE isql -password "$FB_PASSWORD" -i "$script" 2>&1); then
        log "self-check failed: the test server cannot make or open a database whose path holds Cyrillic letters ($database): $out"
        log "the server converts file names with its locale; testenv/fb-server.sh starts it with $FB_LOCALE, see $FB_DIR/server.log"
        exit 1
    fi
    local request
    for request in "prp_shutdown_db 0" prp_db_online; do
        # shellcheck disable=SC2086
        if ! out=$(LC_ALL=$FB_LOCALE fbsvcmgr "$FB_HOST/$FB_PORT:service_mgr" user "$FB_USER" \
            password "$FB_PASSWORD" action_properties dbname "$database" $request 2>&1); then
            log "self-check failed: the test server refuses a services request naming a database ($request): $out"
            log "for such a request the server stores 2 x the length of its security database's path ($FB_SECURITY_DB, ${#FB_SECURITY_DB} characters) + the user name + 51 bytes, and refuses more than 255"
            exit 1
        fi
    done
    rm -rf "$dir" "$script"
}

# A small drive S: (an 8 MB tmpfs) for the tests that need a disk nearly full. Without the right
# to mount it the drive is missing, and those tests say so and skip.
setup_small_drive() {
    mkdir -p "$SMALL_DRIVE_DIR"
    if ! mountpoint -q "$SMALL_DRIVE_DIR" &&
        ! mount -t tmpfs -o size=8m xqvsmall "$SMALL_DRIVE_DIR" 2>/dev/null; then
        log "cannot mount the small drive S: here; its tests will be skipped"
        rm -f "$WINEPREFIX/dosdevices/s:"
        return 0
    fi
    ln -sfn "$SMALL_DRIVE_DIR" "$WINEPREFIX/dosdevices/s:"
}

if [ ! -x "$WINELOADER" ]; then
    if [ "$XQV_ARCH" = i686 ]; then
        log "no 32-bit Wine ($WINELOADER): run testenv/install-packages.sh --i686 on a machine that runs 32-bit programs"
    else
        log "no Wine ($WINELOADER): run testenv/install-packages.sh"
    fi
    exit 1
fi
place_environment
setup_locale
# The display comes first: the prefix's first programs (the desktop process among them) stay in
# the persistent wineserver's session, and windows made in a session whose desktop started
# without a display cannot be created.
setup_display
setup_prefix
setup_small_drive
setup_firebird
self_check
log "ready (prefix $WINEPREFIX, display $(cat "$XVFB_DISPLAYFILE"), Firebird $FB_HOST:$FB_PORT)"
