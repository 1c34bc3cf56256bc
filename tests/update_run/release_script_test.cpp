// The check of the release script before a run: the sample release this program carries passes,
// and so does ordinary Windows-1251 text; a script with nothing to run, another encoding, or an
// end inside a statement is refused with its reason.
#include <gtest/gtest.h>
#include <string>
#include "errors.h"
#include "release_script.h"
#include "downtime_forecast.h"
#include "service_control.h"

namespace {

using xqv::ReleaseScriptFault;

TEST(ReleaseScript, TheEmbeddedReleasePasses) {
    EXPECT_NO_THROW(xqv::CheckReleaseScript());
}

TEST(ReleaseScript, Windows1251TextPasses) {
    // Cyrillic of every kind in comments and literals, a SET TERM stretch, a closing comment.
    EXPECT_EQ(ReleaseScriptFault("/* Обновление: ёлка, Ёж, № 5 «цитата» */\r\n"
                                 "INSERT INTO T VALUES ('Съешь ещё этих мягких французских "
                                 "булок, да выпей же чаю');\r\n"
                                 "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN EXIT; END^\r\n"
                                 "SET TERM ; ^\r\ncommit;\r\n-- конец\r\n"),
              "");
    EXPECT_EQ(ReleaseScriptFault("UPDATE T SET A = 'Р'; -- Р and С alone are letters too\r\n"), "");
}

TEST(ReleaseScript, FaultsAreNamed) {
    EXPECT_EQ(ReleaseScriptFault(""), "пустой");
    EXPECT_EQ(ReleaseScriptFault(" \r\n\t\r\n"), "пустой");
    EXPECT_EQ(ReleaseScriptFault("/* только комментарий */\r\n-- и еще\r\n"),
              "не содержит ни одного оператора");
    EXPECT_EQ(ReleaseScriptFault("commit;\r\nINSERT INTO T VALUES (1);\r\nDELETE FROM T WHERE"),
              "обрывается посреди оператора, начатого в строке 3");
    EXPECT_EQ(ReleaseScriptFault("commit;\r\nINSERT INTO T VALUES ('текст;\r\n"),
              "обрывается посреди оператора, начатого в строке 2");
    EXPECT_EQ(ReleaseScriptFault("commit;\r\n/* комментарий без конца"),
              "обрывается посреди оператора, начатого в строке 2");
    EXPECT_EQ(ReleaseScriptFault("SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN EXIT; END;\r\n"),
              "обрывается посреди оператора, начатого в строке 2");
}

TEST(ReleaseScript, OtherEncodingsAreRefused) {
    const std::string notCp1251 = "записан не в кодировке Windows-1251";
    // The same text as UTF-8 (written here byte by byte), with and without its byte-order mark.
    const std::string utf8 =
        "INSERT INTO T VALUES ('\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82');\r\n";
    EXPECT_EQ(ReleaseScriptFault(utf8), notCp1251);
    EXPECT_EQ(ReleaseScriptFault("\xEF\xBB\xBF"
                                 "commit;\r\n"),
              notCp1251);
    // UTF-16: every other byte zero.
    EXPECT_EQ(ReleaseScriptFault(std::string("c\0o\0m\0m\0i\0t\0;\0", 14)), notCp1251);
    // The byte the code page leaves undefined.
    EXPECT_EQ(ReleaseScriptFault("INSERT INTO T VALUES ('\x98');\r\n"), notCp1251);
}

} // namespace

namespace {

// A trial on a copy must reach nothing outside it: no other database, no file outside the copy.
// Every spelling counts: any letter case, comments and line breaks between the words, a dynamic
// statement's text.
TEST(ReleaseScript, StatementsReachingOutsideTheDatabaseAreFoundInEverySpelling) {
    const std::string anotherDatabase = "подключается к другой базе данных";
    const std::string createsDatabase = "создает другую базу данных";
    const std::string externalSource =
        "обращается к другой базе данных (EXECUTE STATEMENT ... ON EXTERNAL)";
    const std::string shadow = "создает теневую копию базы данных (файл вне базы данных)";
    const std::string externalTable = "создает внешнюю таблицу (файл вне базы данных)";
    const std::string addFile = "добавляет к базе данных файл (файл вне базы данных)";
    const struct {
        const char* statement;
        std::string reach;
    } cases[] = {
        {"UPDATE T SET A = 1", ""},
        {"CONNECT 'C:\\DB\\LIVE.FDB' USER 'SYSDBA'", anotherDatabase},
        {"/* x */ connect 'live.fdb'", anotherDatabase},
        {"create  Database 'c:\\new.fdb'", createsDatabase},
        {"CREATE SCHEMA 'c:\\new.fdb'", createsDatabase},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'X' ON EXTERNAL 'db'; END", externalSource},
        {"execute block as begin execute statement 'x' on external data source 'db'; end",
         externalSource},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'X' On\r\n  ExTeRnAl 'db'; END", externalSource},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'X' ON /* c */ EXTERNAL 'db'; END",
         externalSource},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'X' ON -- c\r\nEXTERNAL 'db'; END",
         externalSource},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'X' ON/**/EXTERNAL 'db'; END", externalSource},
        // A dynamic statement's own text, its comments included.
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE STATEMENT ''X'' ON /*''*/ EXTERNAL "
         "''db'''; END",
         externalSource},
        {"create shadow 1 'd:\\shadow.shd'", shadow},
        {"CREATE /* c */ Shadow 2 MANUAL 'd:\\s.shd'", shadow},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE SHADOW 3 ''x.shd'''; END", shadow},
        {"CREATE TABLE PRICES EXTERNAL FILE 'c:\\prices.txt' (A CHAR(10))", externalTable},
        {"recreate table prices external 'c:\\prices.txt' (a char(10))", externalTable},
        {"ALTER DATABASE ADD FILE 'd:\\second.fdb' STARTING AT PAGE 10000", addFile},
        {"alter database\r\n  add /* c */ file 'd:\\second.fdb'", addFile},
        {"CREATE PROCEDURE P EXTERNAL NAME 'udr!p' ENGINE UDR",
         "вызывает внешний код (EXTERNAL NAME)"},
        // Words that only look alike, and a file the database names but does not create.
        {"INSERT INTO CONNECTIONS VALUES (1)", ""},
        {"CREATE TABLE X (EXTERNAL_ID INTEGER)", ""},
        {"ALTER DATABASE ADD DIFFERENCE FILE 'x.delta'", ""},
        // Literals count: a dynamic statement may be built from them.
        {"INSERT INTO NOTES VALUES ('ON EXTERNAL')", externalSource},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xqv::OutsideReach(c.statement), c.reach) << c.statement;

    // The first such statement of a script, also in a procedure's body under another terminator.
    EXPECT_EQ(xqv::FirstOutsideStatement("commit;\r\nUPDATE T SET A = 1;\r\n").statement, "");
    const xqv::OutsideStatement found = xqv::FirstOutsideStatement(
        "UPDATE T SET A = 1;\r\nSET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN\r\n  EXECUTE "
        "STATEMENT 'DELETE FROM T'\r\n  ON\r\n  EXTERNAL DATA SOURCE 'live.fdb';\r\nEND^\r\nSET "
        "TERM ; ^\r\n");
    EXPECT_EQ(found.statement.rfind("CREATE PROCEDURE P", 0), 0u) << found.statement;
    EXPECT_EQ(found.reach, externalSource);
}

TEST(TrialForecast, PartsAndTotalInMinutesAndSeconds) {
    EXPECT_EQ(xqv::MinutesAndSeconds(0), "0 мин 00 с");
    EXPECT_EQ(xqv::MinutesAndSeconds(59.4), "0 мин 59 с");
    EXPECT_EQ(xqv::MinutesAndSeconds(59.6), "1 мин 00 с");
    EXPECT_EQ(xqv::MinutesAndSeconds(3725), "62 мин 05 с");
    EXPECT_EQ(xqv::MinutesAndSeconds(-3), "0 мин 00 с");
    const std::vector<std::string> lines =
        xqv::ForecastLines({{"Перевод в однопользовательский режим", 2.6}, {"Скрипт", 61.2}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "    0 мин 03 с  Перевод в однопользовательский режим");
    EXPECT_EQ(lines[2], "    1 мин 01 с  Скрипт");
    EXPECT_EQ(lines[3], "    1 мин 04 с  ИТОГО");
}

} // namespace

namespace {

// The run's parts from what a trial measured: the service's pauses as the run waits them out,
// the backup copy at the measured speed.
TEST(TrialForecast, TheRunsPartsFromWhatTheTrialMeasured) {
    const DWORD pause = xqv::ServiceStopPauseMs;
    xqv::ServiceStopPauseMs = 15000;
    xqv::TrialMeasurements measured;
    measured.shutdown = 2.1;
    measured.online = 0.4;
    measured.unpack = 0.2;
    measured.script = 61;
    measured.copySpeed = 100.0 * 1048576;
    measured.backupBytes = 500ull * 1048576;
    const std::vector<xqv::DowntimePart> parts = xqv::ForecastDowntime(measured);
    xqv::ServiceStopPauseMs = pause;
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_DOUBLE_EQ(parts[0].seconds, 2.1);
    EXPECT_EQ(parts[1].what, "Остановка службы Firebird-сервера (пауза 15 с)");
    EXPECT_DOUBLE_EQ(parts[1].seconds, 18);
    EXPECT_DOUBLE_EQ(parts[2].seconds, 18);
    EXPECT_EQ(parts[4].what, "Резервная копия программы и базы данных (500 МБ)");
    EXPECT_DOUBLE_EQ(parts[4].seconds, 5);
    EXPECT_DOUBLE_EQ(parts[5].seconds, 61);
    EXPECT_DOUBLE_EQ(xqv::TotalSeconds(parts), 2.1 + 18 + 18 + 0.2 + 5 + 61 + 0.4);
}

} // namespace
