// The database operations against the real test server: attach, the shutdown and online
// requests (the mode checked through the database itself), the attached-users query.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "attached_users.h"
#include "db_connection.h"
#include "database_probe.h"
#include "database_reach.h"
#include "db_services.h"
#include "server_support.h"
#include "test_env.h"
#include "test_place.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* const kModeMarker = "Target shutdown mode is invalid for database";
const char* const kLoginMessage = "Your user name and password are not defined. Ask your "
                                  "database administrator to set up a Firebird login";
const char* const kModeQuery = "SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE";
const long kOnline = 0, kMultiUserShutdown = 1;

std::string Library() {
    return xqv::fb::PlatformClientLibraryName();
}
std::string User() {
    return testenv::FbUser();
}
std::string Password() {
    return testenv::FbPassword();
}

class DatabaseServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(testenv::Dir().empty()) << "run through ctest"; }
};

TEST_F(DatabaseServer, ConnectionAttachesOnceAndDetaches) {
    const std::string database = dbtest::CreateTestDatabase("db_attach.fdb");
    xqv::UseConnectionClientLibrary(Library());
    xqv::TDBConnection connection(database, " " + User() + " ", Password(), "");
    connection.OpenConnection();
    ASSERT_TRUE(connection.Connected());
    const isc_db_handle handle = *connection.DbHandle();
    EXPECT_NE(handle, isc_db_handle(0));
    connection.OpenConnection();
    EXPECT_EQ(*connection.DbHandle(), handle);
    EXPECT_EQ(dbtest::QueryNumber(database, "SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                            "WHERE MON$USER = 'SYSDBA' AND MON$SYSTEM_FLAG = 0"),
              2);
    connection.CloseConnection();
    EXPECT_FALSE(connection.Connected());
    connection.CloseConnection();
    EXPECT_EQ(dbtest::QueryNumber(database, "SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                            "WHERE MON$USER = 'SYSDBA' AND MON$SYSTEM_FLAG = 0"),
              1);
}

TEST_F(DatabaseServer, WrongPasswordPassesTheServersMessageOn) {
    const std::string database = dbtest::CreateTestDatabase("db_login.fdb");
    xqv::UseConnectionClientLibrary(Library());
    xqv::TDBConnection connection(database, User(), Password() + "x", "");
    try {
        connection.OpenConnection();
        FAIL() << "attached with a wrong password";
    } catch (const xqv::fb::ClientError& e) {
        EXPECT_EQ(e.IscCode(), isc_login);
        EXPECT_EQ(e.Message(), "КОД ОШИБКИ ISC:" + std::to_string(isc_login) +
                                   "\r\n\r\nСООБЩЕНИЕ ОШИБКИ ISC:\r\n" + kLoginMessage + ".\r\n");
    }
    EXPECT_FALSE(connection.Connected());

    try {
        xqv::ShutdownDatabase(Library(), database, User(), Password() + "x");
        FAIL() << "shut down with a wrong password";
    } catch (const xqv::fb::ClientError& e) {
        EXPECT_EQ(e.Message(), kLoginMessage);
        EXPECT_EQ(e.IscCode(), isc_login);
        EXPECT_NE(e.SqlCode(), 0);
    }
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);
}

// Runs an operation that must fail because the database is already in the mode asked for.
void ExpectAlreadyInMode(void (*operation)(const std::string&, const std::string&,
                                           const std::string&, const std::string&),
                         const std::string& database) {
    try {
        operation(Library(), database, User(), Password());
        ADD_FAILURE() << "the server accepted a request for the mode the database is in";
    } catch (const xqv::fb::ClientError& e) {
        EXPECT_NE(e.Message().find(kModeMarker), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().back(), '.');
        EXPECT_NE(e.IscCode(), 0);
    }
}

TEST_F(DatabaseServer, ShutdownAndOnlineSwitchTheModeOnceEach) {
    const std::string database = dbtest::CreateTestDatabase("db_modes.fdb");
    ASSERT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);

    xqv::ShutdownDatabase(Library(), database, User(), Password());
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kMultiUserShutdown);
    ExpectAlreadyInMode(xqv::ShutdownDatabase, database);
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kMultiUserShutdown);

    xqv::BringDatabaseOnline(Library(), database, User(), Password());
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);
    ExpectAlreadyInMode(xqv::BringDatabaseOnline, database);
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);
}

// The looks through the service manager see the mode as the database itself reports it, pass
// in every mode the shutdown leaves, and change nothing.
TEST_F(DatabaseServer, ServiceReadsSeeTheModeAndChangeNothing) {
    const std::string database = dbtest::CreateTestDatabase("db_service_reads.fdb");
    std::string header = xqv::ReadDatabaseHeader(Library(), database, User(), Password());
    EXPECT_NE(header.find("Attributes"), std::string::npos) << header;
    EXPECT_EQ(xqv::ShutdownModeFromHeader(header), kOnline) << header;
    xqv::ProbeMaintenanceService(Library(), database, User(), Password());
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);

    xqv::ShutdownDatabase(Library(), database, User(), Password());
    header = xqv::ReadDatabaseHeader(Library(), database, User(), Password());
    EXPECT_EQ(xqv::ShutdownModeFromHeader(header), kMultiUserShutdown) << header;
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kMultiUserShutdown);
    xqv::BringDatabaseOnline(Library(), database, User(), Password());

    // A wrong password: the server's own message, from both.
    for (auto read : {+[](const std::string&db, const std::string&password) {
                          xqv::ReadDatabaseHeader(Library(), db, User(), password);
                      },
                      +[](const std::string&db, const std::string&password) {
                          xqv::ProbeMaintenanceService(Library(), db, User(), password);
                      }}) {
        try {
            read(database, Password() + "x");
            ADD_FAILURE() << "read with a wrong password";
        } catch (const xqv::fb::ClientError& e) {
            EXPECT_EQ(e.Message(), kLoginMessage);
        }
    }
    // A database that is not there is named by the server.
    const std::string missing = database.substr(0, database.size() - 4) + "_missing.fdb";
    for (auto read : {+[](const std::string& db) {
                          xqv::ReadDatabaseHeader(Library(), db, User(), Password());
                      },
                      +[](const std::string& db) {
                          xqv::ProbeMaintenanceService(Library(), db, User(), Password());
                      }}) {
        try {
            read(missing);
            ADD_FAILURE() << "read a database that is not there";
        } catch (const xqv::fb::ClientError& e) {
            EXPECT_NE(e.Message().find("_missing.fdb"), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);
}

// The server's version from a database attachment, in the shape the readiness check parses.
TEST_F(DatabaseServer, ServerVersionIsReadFromTheAttachment) {
    const std::string database = dbtest::CreateTestDatabase("db_version.fdb");
    const std::string text = xqv::ReadServerVersion(Library(), database, User(), Password());
    int major = 0, minor = 0;
    ASSERT_TRUE(xqv::ParseServerVersion(text, major, minor)) << text;
    EXPECT_GE(major, 2) << text;
    EXPECT_NE(text.find("Firebird"), std::string::npos) << text;
}

// Against the second test server of testenv/refusing-server.sh, which refuses every request that
// has it attach a database for maintenance: the header still reads, and the maintenance probe
// meets the very refusal the shutdown meets, so a check can report it before any downtime.
TEST_F(DatabaseServer, MaintenanceProbeMeetsWhatTheShutdownWouldMeet) {
    if (testenv::Value("XQV_REFUSING_SERVER") != "1")
        GTEST_SKIP() << "run through testenv/refusing-server.sh";
    const std::string database = dbtest::CreateTestDatabase("db_refusing.fdb");
    EXPECT_EQ(xqv::ShutdownModeFromHeader(
                  xqv::ReadDatabaseHeader(Library(), database, User(), Password())),
              kOnline);
    std::string probe = "(accepted)", shutdown = "(accepted)";
    try {
        xqv::ProbeMaintenanceService(Library(), database, User(), Password());
    } catch (const xqv::fb::ClientError& e) {
        probe = e.Message();
    }
    try {
        xqv::ShutdownDatabase(Library(), database, User(), Password());
    } catch (const xqv::fb::ClientError& e) {
        shutdown = e.Message();
    }
    EXPECT_NE(shutdown.find("clumplet"), std::string::npos) << shutdown;
    EXPECT_EQ(probe, shutdown);
    EXPECT_EQ(dbtest::QueryNumber(database, kModeQuery), kOnline);
}

TEST_F(DatabaseServer, ShutdownRefusesAnEmptyPasswordBeforeContactingTheServer) {
    try {
        xqv::ShutdownDatabase(Library(), "localhost/1:C:\\none.fdb", User(), "  ");
        FAIL();
    } catch (const xqv::Error& e) {
        EXPECT_EQ(e.Message(), "Не задан пароль!");
    }
}

// The user names of the attachments as the server answers on attachment, read by our reader.
std::vector<std::string> RawUserNames(xqv::fb::Attachment& attachment) {
    char buffer[20480];
    const char items[] = {isc_info_user_names};
    xqv::fb::StatusVector status;
    if (attachment.Client().Api().isc_database_info(status, attachment.Handle(), 1, items,
                                                    sizeof buffer, buffer))
        return {"(the server refused the request)"};
    return xqv::ReadUserNames(buffer, sizeof buffer);
}

TEST_F(DatabaseServer, AttachedUsersAreListedInTheServersOrderWithoutOurOwn) {
    const std::string database = dbtest::CreateTestDatabase("db_users.fdb");
    dbtest::Execute(database, "CREATE OR ALTER USER MANAGER PASSWORD 'mgr3051'");

    std::vector<std::string> users = {"left over"};
    xqv::GetAttachedUsers(Library(), database, User(), Password(), "", users);
    EXPECT_TRUE(users.empty());

    auto first = dbtest::AttachAs(database, User(), Password());
    auto second = dbtest::AttachAs(database, User(), Password());
    auto manager = dbtest::AttachAs(database, "MANAGER", "mgr3051");

    // The raw answer on one of them, read by our reader from a real buffer. The server names the
    // newest attachment first.
    EXPECT_EQ(RawUserNames(*first), (std::vector<std::string>{"MANAGER", "SYSDBA", "SYSDBA"}));

    xqv::GetAttachedUsers(Library(), database, User(), Password(), "", users);
    // Our own attachment, the newest, is the SYSDBA entry removed.
    EXPECT_EQ(users, (std::vector<std::string>{"MANAGER", "SYSDBA", "SYSDBA"}));

    std::vector<std::string> lowerCase;
    xqv::GetAttachedUsers(Library(), database, "sysdba", Password(), "", lowerCase);
    EXPECT_EQ(lowerCase, users);
    // Blanks around the name are not sent, so they do not keep our own entry in the list.
    std::vector<std::string> blanks;
    xqv::GetAttachedUsers(Library(), database, "  SYSDBA ", Password(), "", blanks);
    EXPECT_EQ(blanks, users);
}

// A server from 4.0.6 and 5.0.2 on names each user once in the attachment's answer, however many
// attachments the user has: counted through the monitoring tables, every other one is there.
// The Windows builds' test bridge plays such a server.
TEST_F(DatabaseServer, AttachedUsersAreEveryOtherAttachmentWhereTheServerNamesEachUserOnce) {
#ifndef _WIN32
    GTEST_SKIP() << "the test bridge of the Windows builds plays servers of other versions";
#else
    const std::string database = dbtest::CreateTestDatabase("db_users_once.fdb");
    auto first = dbtest::AttachAs(database, User(), Password());
    auto second = dbtest::AttachAs(database, User(), Password());
    SetEnvironmentVariableA("XQV_BRIDGE_SERVER_VERSION", "WI-V4.0.6.3221 Firebird 4.0");
    EXPECT_EQ(RawUserNames(*first), std::vector<std::string>{"SYSDBA"});
    std::vector<std::string> users;
    xqv::GetAttachedUsers(Library(), database, User(), Password(), "", users);
    SetEnvironmentVariableA("XQV_BRIDGE_SERVER_VERSION", nullptr);
    EXPECT_EQ(users, (std::vector<std::string>{"SYSDBA", "SYSDBA"}));
#endif
}

// The trial's copy: restored from an online backup without the original's shadows, never over a
// file that is there, and what in it still reaches outside (an external table, code that executes
// statements on another database) is found by its metadata.
TEST_F(DatabaseServer, RestoredCopyHasNoShadowAndWhatReachesOutsideIsFound) {
#ifdef _WIN32
    GTEST_SKIP() << "the shadow's and the external table's files are named by the server's own "
                    "paths, which the test bridge does not map";
#else
    const std::string database = dbtest::CreateTestDatabase("db_reach.fdb");
    const std::string shadow = dbtest::FreshDatabasePath("db_reach.shd");
    const std::string external = dbtest::FreshDatabasePath("db_reach.txt");
    dbtest::Execute(database, "CREATE SHADOW 1 '" + shadow + "'");
    ASSERT_TRUE(dbtest::FileExists(shadow));
    dbtest::Execute(database,
                    "CREATE TABLE PRICES_IN EXTERNAL FILE '" + external + "' (CODE CHAR(10))");
    dbtest::Execute(database, "CREATE PROCEDURE SYNC_PRICES AS DECLARE X INTEGER; BEGIN EXECUTE "
                              "STATEMENT 'SELECT 1 FROM RDB$DATABASE' ON /* there */ External "
                              "DATA SOURCE 'other.fdb' INTO :X; END");
    dbtest::Execute(database, "CREATE PROCEDURE PLAIN AS BEGIN /* reads no EXTERNAL data */ END");
    const std::string backup = dbtest::FreshDatabasePath("db_reach.fbk");
    xqv::BackupDatabase(Library(), database, User(), Password(), backup, {});
    // The original's shadow gone: a restore that makes shadows would make it again.
    dbtest::Execute(database, "DROP SHADOW 1");
    ASSERT_FALSE(dbtest::FileExists(shadow));

    const std::string copy = dbtest::DatabaseString(dbtest::FreshDatabasePath("db_reach_copy.fdb"));
    xqv::RestoreDatabase(Library(), backup, copy, User(), Password(), {});
    EXPECT_FALSE(dbtest::FileExists(shadow)) << "the restore made the original's shadow again";
    dbtest::Execute(copy, "CREATE TABLE RESTORED_ONCE (A INTEGER)");
    EXPECT_THROW(xqv::RestoreDatabase(Library(), backup, copy, User(), Password(), {}),
                 xqv::fb::ClientError);
    EXPECT_EQ(dbtest::QueryNumber(copy, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                        "RDB$RELATION_NAME = 'RESTORED_ONCE'"),
              1)
        << "the second restore replaced the copy";

    const xqv::DatabaseReach reach = xqv::ReadDatabaseReach(Library(), copy, User(), Password());
    EXPECT_EQ(reach.externalTables, std::vector<std::string>{"PRICES_IN: " + external});
    EXPECT_TRUE(reach.files.empty()) << reach.files.front();
    std::vector<std::string> code;
    for (const xqv::StoredCode& c : reach.code) {
        code.push_back(c.kind + " " + c.name);
        EXPECT_FALSE(c.external);
        EXPECT_EQ(c.readError, "");
        if (c.name == "SYNC_PRICES") {
            EXPECT_NE(c.source.find("ON /* there */ External DATA SOURCE"), std::string::npos)
                << c.source;
        }
    }
    std::sort(code.begin(), code.end());
    EXPECT_EQ(code, (std::vector<std::string>{"процедура PLAIN", "процедура SYNC_PRICES"}));
#endif
}

TEST_F(DatabaseServer, AttachedUsersLeaveTheListAloneOnFailure) {
    const std::string database = dbtest::CreateTestDatabase("db_users_fail.fdb");
    std::vector<std::string> users = {"kept"};
    try {
        xqv::GetAttachedUsers(Library(), database, User(), Password() + "x", "", users);
        FAIL();
    } catch (const xqv::fb::ClientError& e) {
        EXPECT_EQ(e.Message().rfind("КОД ОШИБКИ ISC:" + std::to_string(isc_login) + "\r\n", 0), 0u)
            << e.Message();
    }
    EXPECT_THROW(
        xqv::GetAttachedUsers("no_such_client.dll", database, User(), Password(), "", users),
        xqv::Error);
    EXPECT_THROW(xqv::GetAttachedUsers(Library(), database, User(), "", "", users), xqv::Error);
    EXPECT_EQ(users, std::vector<std::string>{"kept"});
    // Back to the platform's library for the next user of the connection layer.
    xqv::UseConnectionClientLibrary(Library());
}

} // namespace
