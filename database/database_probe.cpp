#include "database_probe.h"

#include <cstring>
#include "db_connection.h"
#include "db_params.h"
#include "fb_client.h"

namespace xqv {

namespace {

// Read committed, no waiting for locks; read-only for the mode, read-write for a statement that
// may try to write before it is rolled back.
std::string TransactionParams(bool readOnly) {
    return {char(isc_tpb_version3), char(readOnly ? isc_tpb_read : isc_tpb_write),
            char(isc_tpb_read_committed), char(isc_tpb_rec_version), char(isc_tpb_nowait)};
}

void Attach(TDBConnection& connection, const std::string& clientLibrary,
            const std::string& database, const std::string& userName, const std::string& password) {
    CheckDbParams(clientLibrary, database, userName, password);
    UseConnectionClientLibrary(clientLibrary);
    connection.OpenConnection();
}

} // namespace

std::vector<std::string> QueryTexts(TDBConnection& connection, const std::string& sql) {
    const auto client = ConnectionClientLibrary();
    const fb::ClientApi& api = client->Api();
    fb::Transaction transaction(client);
    transaction.Start(connection.DbHandle(), TransactionParams(true));
    fb::Statement statement(client, connection.DbHandle());

    alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
    XSQLDA* output = reinterpret_cast<XSQLDA*>(area);
    output->version = SQLDA_VERSION1;
    output->sqln = 1;
    fb::StatusVector status;
    if (api.isc_dsql_prepare(status, transaction.Handle(), statement.Handle(), 0, sql.c_str(), 3,
                             output))
        throw fb::StatusError(*client, status);
    // Whatever the column's type, the client library hands it over as text of this length.
    const short kLength = 32000;
    std::vector<char> value(sizeof(short) + kLength);
    short isNull = 0;
    output->sqlvar[0].sqltype = SQL_VARYING + 1;
    output->sqlvar[0].sqlsubtype = 0;
    output->sqlvar[0].sqllen = kLength;
    output->sqlvar[0].sqldata = value.data();
    output->sqlvar[0].sqlind = &isNull;
    if (api.isc_dsql_execute(status, transaction.Handle(), statement.Handle(), 1, nullptr))
        throw fb::StatusError(*client, status);
    std::vector<std::string> texts;
    for (;;) {
        const ISC_STATUS fetched = api.isc_dsql_fetch(status, statement.Handle(), 1, output);
        if (fetched == 100) break;
        if (fetched != 0) throw fb::StatusError(*client, status);
        unsigned short length = 0;
        std::memcpy(&length, value.data(), sizeof length);
        std::string text =
            isNull ? std::string() : std::string(value.data() + sizeof(short), length);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        texts.push_back(std::move(text));
    }
    transaction.Rollback();
    return texts;
    // Statement and transaction go in that order, also when an error leaves above.
}

long ReadShutdownMode(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password) {
    TDBConnection connection(database, userName, password, "");
    Attach(connection, clientLibrary, database, userName, password);
    const std::vector<std::string> mode =
        QueryTexts(connection, "SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE");
    return mode.empty() ? 0 : std::stol(mode.front());
}

std::string ReadServerVersion(const std::string& clientLibrary, const std::string& database,
                              const std::string& userName, const std::string& password) {
    TDBConnection connection(database, userName, password, "");
    Attach(connection, clientLibrary, database, userName, password);
    const fb::ClientLibrary& client = connection.Client();
    const char items[] = {isc_info_firebird_version};
    char buffer[1024] = {};
    fb::StatusVector status;
    if (client.Api().isc_database_info(status, connection.DbHandle(), sizeof items, items,
                                       sizeof buffer, buffer))
        throw fb::StatusError(client, status);
    return FirstVersionText(buffer, sizeof buffer);
}

std::string FirstVersionText(const char* buffer, std::size_t size) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(buffer[at]); };
    // Item, a two-byte length, the count of texts, then each text after its length byte.
    if (size < 5 || byte(0) != isc_info_firebird_version || byte(3) == 0) return "";
    const std::size_t length = byte(4);
    if (5 + length > size) return "";
    return std::string(buffer + 5, length);
}

bool ParseServerVersion(const std::string& text, int& major, int& minor) {
    // The platform's two letters, a dash and the build's kind: "WI-V", "LI-T", "WI-X" and so on.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash + 2 >= text.size()) return false;
    std::size_t at = dash + 2;
    const auto number = [&](int& value) {
        const std::size_t start = at;
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 4)
            value = value * 10 + (text[at++] - '0');
        return at > start;
    };
    if (!number(major) || at >= text.size() || text[at] != '.') return false;
    ++at;
    return number(minor);
}

void ExecuteRolledBack(const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& password,
                       const std::string& statement) {
    TDBConnection connection(database, userName, password, "");
    Attach(connection, clientLibrary, database, userName, password);
    const auto client = ConnectionClientLibrary();
    fb::Transaction transaction(client);
    transaction.Start(connection.DbHandle(), TransactionParams(false));
    fb::StatusVector status;
    const bool failed = client->Api().isc_dsql_execute_immediate(
                            status, connection.DbHandle(), transaction.Handle(), 0,
                            statement.c_str(), 3, nullptr) != 0;
    // The statement's error is kept while the rollback runs; a rollback that fails is an error
    // of its own (the detach that follows still undoes the transaction).
    transaction.Rollback();
    if (failed) throw fb::StatusError(*client, status);
}

} // namespace xqv
