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

// A trial on a copy must not reach the live database, nor any other, through the script.
TEST(ReleaseScript, StatementsReachingAnotherDatabaseAreFound) {
    using xqv::ForeignDatabaseStatement;
    EXPECT_EQ(ForeignDatabaseStatement("commit;\r\nUPDATE T SET A = 1;\r\n"), "");
    EXPECT_EQ(ForeignDatabaseStatement("commit;\r\nCONNECT 'C:\\DB\\LIVE.FDB' USER 'SYSDBA';\r\n"),
              "CONNECT 'C:\\DB\\LIVE.FDB' USER 'SYSDBA'");
    EXPECT_EQ(ForeignDatabaseStatement("/* x */ create  Database 'c:\\new.fdb';"),
              "create  Database 'c:\\new.fdb'");
    EXPECT_EQ(ForeignDatabaseStatement("CREATE SCHEMA 'c:\\new.fdb';"),
              "CREATE SCHEMA 'c:\\new.fdb'");
    // An external data source, also in a procedure's body under another terminator and inside a
    // dynamic statement's text.
    const std::string procedure = "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN\r\n  EXECUTE "
                                  "STATEMENT 'DELETE FROM T'\r\n  ON\r\n  EXTERNAL DATA SOURCE "
                                  "'live.fdb';\r\nEND^\r\nSET TERM ; ^\r\n";
    EXPECT_EQ(ForeignDatabaseStatement(procedure).rfind("CREATE PROCEDURE P", 0), 0u);
    EXPECT_NE(ForeignDatabaseStatement("EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'EXECUTE "
                                       "STATEMENT ''X'' ON EXTERNAL ''db''' ; END;"),
              "");
    // Words that only look alike (a table CONNECTIONS, a column EXTERNAL_ID), and a file the
    // database itself adds.
    EXPECT_EQ(ForeignDatabaseStatement("INSERT INTO CONNECTIONS VALUES (1);\r\nCREATE TABLE X "
                                       "(EXTERNAL_ID INTEGER);\r\nALTER DATABASE ADD "
                                       "DIFFERENCE FILE 'x.delta';\r\n"),
              "");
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
