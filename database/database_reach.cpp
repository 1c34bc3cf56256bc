#include "database_reach.h"

#include "database_probe.h"
#include "db_connection.h"
#include "db_params.h"
#include "fb_client.h"

namespace xqv {

namespace {

// Where stored code keeps its name and text. Only the database's own code is looked at.
struct CodeTable {
    const char* kind;
    const char* table;
    const char* nameColumn;
    const char* sourceColumn;
    bool mayBeExternal; // has RDB$ENGINE_NAME (servers from 3.0 on)
};

const CodeTable kCodeTables[] = {
    {"процедура", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "RDB$PROCEDURE_SOURCE", true},
    {"триггер", "RDB$TRIGGERS", "RDB$TRIGGER_NAME", "RDB$TRIGGER_SOURCE", true},
    {"функция", "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "RDB$FUNCTION_SOURCE", true},
    {"пакет", "RDB$PACKAGES", "RDB$PACKAGE_NAME", "RDB$PACKAGE_BODY_SOURCE", false},
};

// The text is read in pieces of this many characters, as bytes: no character of it has to
// exist in the connection's character set.
const int kPieceChars = 8000;
const int kMostPieces = 200;

// A table or column this server does not have (SQL codes -204 and -206): a server of an older
// version, whose metadata cannot hold what the query looks for.
bool NotOnThisServer(const fb::ClientError& e) {
    return e.SqlCode() == -204 || e.SqlCode() == -206;
}

std::vector<std::string> QueryIfPresent(TDBConnection& connection, const std::string& sql) {
    try {
        return QueryTexts(connection, sql);
    } catch (const fb::ClientError& e) {
        if (NotOnThisServer(e)) return {};
        throw;
    }
}

std::string Quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value)
        text += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "'";
}

std::string SourceOf(TDBConnection& connection, const CodeTable& table, const std::string& name) {
    std::string source;
    for (int piece = 0; piece < kMostPieces; ++piece) {
        const std::vector<std::string> text = QueryTexts(
            connection, std::string("SELECT CAST(SUBSTRING(") + table.sourceColumn + " FROM " +
                            std::to_string(piece * kPieceChars + 1) + " FOR " +
                            std::to_string(kPieceChars) +
                            ") AS VARCHAR(32000) CHARACTER SET OCTETS) FROM " + table.table +
                            " WHERE " + table.nameColumn + " = " + Quoted(name));
        if (text.empty() || text.front().empty()) break;
        source += text.front();
    }
    return source;
}

std::string OwnCode(const CodeTable& table) {
    return std::string(" FROM ") + table.table + " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0";
}

} // namespace

DatabaseReach ReadDatabaseReach(const std::string& clientLibrary, const std::string& database,
                                const std::string& userName, const std::string& password) {
    CheckDbParams(clientLibrary, database, userName, password);
    UseConnectionClientLibrary(clientLibrary);
    TDBConnection connection(database, userName, password, "");
    connection.OpenConnection();

    DatabaseReach reach;
    reach.externalTables =
        QueryTexts(connection, "SELECT TRIM(RDB$RELATION_NAME) || ': ' || TRIM(RDB$EXTERNAL_FILE) "
                               "FROM RDB$RELATIONS WHERE RDB$EXTERNAL_FILE IS NOT NULL");
    for (const std::string& file :
         QueryTexts(connection, "SELECT CAST(COALESCE(RDB$SHADOW_NUMBER, 0) AS VARCHAR(8)) || "
                                "'|' || TRIM(RDB$FILE_NAME) FROM RDB$FILES")) {
        const size_t bar = file.find('|');
        const std::string shadow = file.substr(0, bar);
        reach.files.push_back(file.substr(bar + 1) + (shadow == "0"
                                                          ? " (вторичный файл базы данных)"
                                                          : " (теневая копия " + shadow + ")"));
    }
    for (const CodeTable& table : kCodeTables) {
        for (const std::string& name : QueryIfPresent(
                 connection, "SELECT TRIM(" + std::string(table.nameColumn) + ")" + OwnCode(table) +
                                 " AND " + table.sourceColumn + " CONTAINING 'EXTERNAL'")) {
            StoredCode code{table.kind, name, "", false, ""};
            try {
                code.source = SourceOf(connection, table, name);
            } catch (const fb::ClientError& e) {
                code.readError = e.what();
            }
            reach.code.push_back(code);
        }
        if (!table.mayBeExternal) continue;
        for (const std::string& name :
             QueryIfPresent(connection, "SELECT TRIM(" + std::string(table.nameColumn) + ")" +
                                            OwnCode(table) + " AND RDB$ENGINE_NAME IS NOT NULL"))
            reach.code.push_back({table.kind, name, "", true, ""});
    }
    return reach;
    // The connection detaches as it goes, also when an error leaves above.
}

} // namespace xqv
