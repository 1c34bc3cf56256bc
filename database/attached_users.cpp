#include "attached_users.h"

#include <algorithm>
#include <ibase.h>
#include "database_probe.h"
#include "db_connection.h"
#include "db_params.h"

namespace xqv {

// The answer's size: about two thousand attachments of a six-letter name; beyond that the
// server cuts the list short.
static const std::size_t kInfoBufferSize = 20480;

namespace {

// The server's version as the attachment reports it: major * 100 + minor, -1 when unknown.
int ServerVersion(const fb::ClientLibrary& client, isc_db_handle* handle) {
    const char items[] = {isc_info_firebird_version};
    char buffer[1024] = {};
    fb::StatusVector status;
    if (client.Api().isc_database_info(status, handle, sizeof items, items, sizeof buffer, buffer))
        return -1;
    int major = 0, minor = 0;
    if (!ParseServerVersion(FirstVersionText(buffer, sizeof buffer), major, minor)) return -1;
    return major * 100 + minor;
}

// The names of isc_info_user_names, less one entry of the given name: the query's own attachment.
// A server from 4.0.6 and 5.0.2 on names each user once, however many attachments it has.
std::vector<std::string> NamesFromInfo(const fb::ClientLibrary& client, isc_db_handle* handle,
                                       const std::string& attachedAs) {
    const char items[] = {isc_info_user_names};
    std::vector<char> buffer(kInfoBufferSize);
    fb::StatusVector status;
    if (client.Api().isc_database_info(status, handle, sizeof items, items,
                                       static_cast<short>(buffer.size()), buffer.data()))
        throw fb::StatusError(client, status);
    std::vector<std::string> names = ReadUserNames(buffer.data(), buffer.size());
    auto own = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return SameTextIgnoringCase(name, attachedAs);
    });
    if (own != names.end()) names.erase(own);
    return names;
}

} // namespace

void GetAttachedUsers(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password,
                      const std::string& roleName, std::vector<std::string>& users) {
    CheckDbParams(clientLibrary, database, userName, password);
    UseConnectionClientLibrary(clientLibrary);
    TDBConnection connection(database, userName, password, roleName);
    connection.OpenConnection();

    // Asked through the library that made the attachment: a handle belongs to its library.
    const fb::ClientLibrary& client = connection.Client();
    const int version = ServerVersion(client, connection.DbHandle());
    std::vector<std::string> names;
    if (version >= 300)
        // One row per attachment but this one, the newest first as the server lists names; the
        // server's own (garbage collector, cache writer) are not users.
        names = QueryTexts(connection, "SELECT MON$USER FROM MON$ATTACHMENTS WHERE "
                                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                       "MON$SYSTEM_FLAG = 0 ORDER BY MON$ATTACHMENT_ID DESC");
    else if (version >= 201)
        names = QueryTexts(connection, "SELECT MON$USER FROM MON$ATTACHMENTS WHERE "
                                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION ORDER BY "
                                       "MON$ATTACHMENT_ID DESC");
    else
        // The attachment was made with the trimmed name, and the server reports it so.
        names = NamesFromInfo(client, connection.DbHandle(), TrimBlanks(userName));
    users = std::move(names);
    // The connection detaches as it goes, also when an error leaves above.
}

} // namespace xqv
