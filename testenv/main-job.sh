#!/usr/bin/env bash
# The main job: installs what is missing, builds the updater, lays out an installation of the
# sample project at the preset location C:\XQV\OrveLin of the Wine prefix with both parts (the
# previous release of the sample client in "Program", the sample database at version 6 in
# "DB_Data" on the test server, the test service standing in for the maker's Firebird service),
# and updates it with the real exe under Wine: first the readiness check from the "Сервис" menu
# (it must find the installation ready), then Start, Yes at the question, the outcome. Driven
# automatically on the virtual display; with XQV_INTERACTIVE=1 the window opens on your own
# display and you choose the check and press Start yourself.
#
# Where this machine runs 32-bit programs it updates with the shipped i686 exe, as a 32-bit
# program on 64-bit Wine; elsewhere with the x86_64 build of the same sources. It says which.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export XQV_ARCH=x86_64
if why_not_i686=$(can_run_i686); then XQV_ARCH=i686; fi
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

prepare_environment
build_preset windows
build_preset "$WINDOWS_TEST_PRESET"

# The test build gives the tools (the window driver, the test service's tool), the previous
# client release and, for the shipped exe, the client-library bridge beside it.
build=$XQV_ROOT/build/$WINDOWS_TEST_PRESET
bin=$build/bin
if [ "$XQV_ARCH" = i686 ]; then
    run=$TESTENV_DIR/shipped
    rm -rf "$run"
    mkdir -p "$run"
    cp "$XQV_ROOT"/build/windows/dist/* "$bin/fbclient.dll" "$run/"
    used="the shipped i686 exe (build/windows/dist/Updater_OrveLin.exe), as a 32-bit program on 64-bit Wine"
else
    run=$bin
    used="the x86_64 build of the same sources (build/windows-test/bin/Updater_OrveLin.exe): $why_not_i686"
fi
echo "main job: updating with $used"
shots=$XQV_ROOT/build/screenshots
installation=$WINEPREFIX/drive_c/XQV/OrveLin
mkdir -p "$shots"
rm -f "$shots"/main-window.* "$shots"/main-job-*

# The installation before the update: the previous release's client in "Program", the sample
# database at version 6 in "DB_Data", served by the test server behind the test service.
"$XQV_ROOT/testenv/wine-run.sh" "$bin/xqvfbctl.exe" install vendor-super
rm -rf "$installation"
mkdir -p "$installation/Program" "$installation/DB_Data"
cp "$build/release/client-previous/OrveLin.exe" "$build/release/client-previous/OrveLin.chm" \
    "$installation/Program/"
database="$FB_HOST/$FB_PORT:$installation/DB_Data/OrveLin.fdb"
isql() { isql-fb -q -user "$FB_USER" -password "$FB_PASSWORD" "$@"; }
echo "CREATE DATABASE '$database' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;" | isql
isql -ch WIN1251 -i "$XQV_ROOT/release/script/schema_v6.sql" "$database"

cd "$run"
rm -rf Logs
exe=$run/Updater_OrveLin.exe
# The first thing that went wrong; the job goes on printing what there is to see, then says it.
failure=""
failed() { [ -n "$failure" ] || failure=$1; }

if [ "${XQV_INTERACTIVE:-}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    DISPLAY=$DISPLAY LOCPATH=$LOCALE_DIR LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
        "$WINELOADER" "$exe" || failed "the updater ended with exit code $?"
else
    # The driver starts the exe by its full path, checks that the window is that exe's, and
    # prints its messages in UTF-8.
    if ! "$XQV_ROOT/testenv/wine-run.sh" "$bin/xqvdrive.exe" \
        start "$exe" \
        wait Updater_OrveLin 30 \
        expect-program Updater_OrveLin "$exe" \
        screenshot "$shots/main-window.bmp" \
        menu Updater_OrveLin 305 \
        wait Information 120 \
        screenshot "$shots/main-job-readiness.bmp" \
        expect-text Information 65535 $'Все проверки пройдены: программа готова к обновлению.\r\rНичего не изменено.' \
        press Information OK \
        gone Information 10 \
        sleep 500 \
        menu Updater_OrveLin 306 \
        wait Information 600 \
        screenshot "$shots/main-job-trial.bmp" \
        expect-text-start Information 65535 'Пробное обновление на копии базы данных прошло: скрипт обновления выполнен без ошибок.' \
        press Information OK \
        gone Information 10 \
        sleep 500 \
        click Updater_OrveLin 124 \
        press Information "&Yes" \
        wait-text Updater_OrveLin 123 $'Обновление прошло успешно.\r\nЗавершите работу с программой.' 300 \
        screenshot "$shots/main-job-result.bmp" \
        close Updater_OrveLin 2>"$TESTENV_DIR/main-job-driver.log"; then
        failed "the window driver stopped: $(sed -n '/^xqvdrive: /,$p' "$TESTENV_DIR/main-job-driver.log" | tr -s '\r\n' '  ')"
    fi
    cat "$TESTENV_DIR/main-job-driver.log" >&2
    for shot in "main-window:the window before the update" \
        "main-job-readiness:the readiness check's answer" "main-job-trial:the trial update's answer" \
        "main-job-result:the window after the update"; do
        [ -f "$shots/${shot%%:*}.bmp" ] || continue
        convert "$shots/${shot%%:*}.bmp" "$shots/${shot%%:*}.png" && rm -f "$shots/${shot%%:*}.bmp"
        echo "main job: ${shot#*:}: $shots/${shot%%:*}.png"
    done
fi

# The run log is the one the named exe wrote beside itself.
log=$(ls -t "$run"/Logs/*_Updater.log 2>/dev/null | head -n 1 || true)
if [ -z "$log" ]; then
    failed "$exe wrote no log into $run/Logs"
else
    lines=$(iconv -f CP1251 -t UTF-8 "$log" | tr '\r' '\n' | sed '/^$/d')
    checked='Пробное обновление завершено за'
    echo "main job: the readiness check before the update ($log):"
    printf '%s\n' "$lines" | sed -n "/Проверка готовности к обновлению (ничего не изменяется)/,/Проверка готовности к обновлению завершена/p"
    echo "main job: the trial update on a copy of the database, and its forecast ($log):"
    printf '%s\n' "$lines" | sed -n "/Пробное обновление на копии базы данных (/,/$checked/p"
    echo "main job: the update run ($log):"
    case $lines in
    *"$checked"*) printf '%s\n' "$lines" | sed "1,/$checked/d" ;;
    *) printf '%s\n' "$lines" ;;
    esac
fi
echo "main job: C:\\XQV\\OrveLin\\Program now holds:"
ls -l "$installation/Program"
echo "main job: the database's version and mode (0: online):"
state=$(printf 'SELECT (SELECT MAX(VERSIO_NO) FROM VERSIO), MON$SHUTDOWN_MODE FROM MON$DATABASE;\n' |
    isql "$database" 2>&1 || true)
printf '%s\n' "$state"
read -r version mode _ <<<"$(printf '%s\n' "$state" | awk 'NF >= 2 { v = $1; m = $2 } END { print v, m }')"
[ "$version" = 7 ] && [ "$mode" = 0 ] ||
    failed "the database is at version ${version:-?} in mode ${mode:-?}, not at version 7 online"
if [ -n "$failure" ]; then
    echo "main job: FAILED with $used: $failure"
    exit 1
fi
echo "main job: done; it updated with $used"
