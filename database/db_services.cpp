#include "db_services.h"

#include <chrono>
#include <memory>
#include <thread>
#include "errors.h"
#include "fb_client.h"

namespace xqv {

namespace {

void AppendInt32(std::string& buffer, unsigned value) {
    for (int i = 0; i < 4; ++i)
        buffer += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A string item: tag, two-byte length, text.
void AppendLongItem(std::string& request, char tag, const std::string& value) {
    request += tag;
    request += static_cast<char>(value.size() & 0xff);
    request += static_cast<char>(value.size() >> 8);
    request += value;
}

// The action byte and the database path item.
std::string DatabaseRequest(char action, const std::string& path) {
    // The whole request must fit the 16-bit length of isc_service_start.
    if (path.size() > 0xFFFF - 16) throw Error("Путь к базе данных слишком длинный!");
    std::string request(1, action);
    if (!path.empty()) AppendLongItem(request, isc_spb_dbname, path);
    return request;
}

// The backup and restore actions: the database, the backup file, verbose output, options.
std::string BackupFileRequest(char action, const std::string& path, const std::string& backupFile,
                              unsigned options) {
    if (path.size() + backupFile.size() > 0xFFFF - 32)
        throw Error("Путь к базе данных или к файлу резервной копии слишком длинный!");
    std::string request = DatabaseRequest(action, path);
    AppendLongItem(request, isc_spb_bkp_file, backupFile);
    request += static_cast<char>(isc_spb_verbose);
    request += static_cast<char>(isc_spb_options);
    AppendInt32(request, options);
    return request;
}

// The action byte, the database path item and one options item.
std::string OptionsRequest(char action, const std::string& path, unsigned options) {
    std::string request = DatabaseRequest(action, path);
    request += static_cast<char>(isc_spb_options);
    AppendInt32(request, options);
    return request;
}

// The service manager of the database's server, attached, with the request build(path) started
// on it; it detaches when the owner lets go. The parameters and the request are checked before
// the client library is loaded or anything is contacted.
std::unique_ptr<fb::ServiceAttachment>
StartRequest(const std::string& clientLibrary, const std::string& database,
             const std::string& userName, const std::string& password,
             const std::function<std::string(const std::string&)>& build) {
    CheckDbParams(clientLibrary, database, userName, password);
    const DbLocation location = SplitDatabaseString(database);
    const std::string spb = BuildServiceSpb(userName, password);
    const std::string request = build(location.path);
    auto service = std::make_unique<fb::ServiceAttachment>(fb::SharedClientLibrary(clientLibrary));
    service->Attach(ServiceManagerName(location), spb);
    service->Start(request);
    return service;
}

void SendRequest(const std::string& clientLibrary, const std::string& database,
                 const std::string& userName, const std::string& password, bool shutdown) {
    const auto service = StartRequest(clientLibrary, database, userName, password,
                                      shutdown ? BuildShutdownRequest : BuildOnlineRequest);
    // The server finishes the shutdown in the background; give it time before anyone goes on.
    if (shutdown) std::this_thread::sleep_for(std::chrono::milliseconds(2000));
}

// Lines of the form "Name<blanks or tabs>value": the value of the first one named name.
std::string HeaderValue(const std::string& header, const std::string& name) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        if (end == std::string::npos) end = header.size();
        const std::string line = TrimBlanks(header.substr(at, end - at));
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            (line[name.size()] == ' ' || line[name.size()] == '\t'))
            return TrimBlanks(line.substr(name.size()));
        at = end + 1;
    }
    return "";
}

} // namespace

std::string ServiceManagerName(const DbLocation& location) {
    if (location.protocol == DbProtocol::Local) return "service_mgr";
    if (location.server.empty()) throw Error("В строке подключения к базе данных не задан сервер!");
    return location.server + ":service_mgr";
}

std::string BuildServiceSpb(const std::string& userName, const std::string& password) {
    std::string spb;
    spb += static_cast<char>(isc_spb_version);
    spb += static_cast<char>(isc_spb_current_version);
    AppendShortItem(spb, isc_spb_user_name, userName, kUserNameTooLong);
    AppendShortItem(spb, isc_spb_password, password, kPasswordTooLong);
    return spb;
}

std::string BuildShutdownRequest(const std::string& path) {
    std::string request = DatabaseRequest(isc_action_svc_properties, path);
    request += static_cast<char>(isc_spb_prp_shutdown_db);
    AppendInt32(request, 1);
    return request;
}

std::string BuildHeaderRequest(const std::string& path) {
    return OptionsRequest(isc_action_svc_db_stats, path, isc_spb_sts_hdr_pages);
}

std::string BuildLimboListRequest(const std::string& path) {
    return OptionsRequest(isc_action_svc_repair, path, isc_spb_rpr_list_limbo_trans);
}

std::string BuildOnlineRequest(const std::string& path) {
    return OptionsRequest(isc_action_svc_properties, path, isc_spb_prp_db_online);
}

void ShutdownDatabase(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password) {
    SendRequest(clientLibrary, database, userName, password, true);
}

void BringDatabaseOnline(const std::string& clientLibrary, const std::string& database,
                         const std::string& userName, const std::string& password) {
    SendRequest(clientLibrary, database, userName, password, false);
}

std::string ReadDatabaseHeader(const std::string& clientLibrary, const std::string& database,
                               const std::string& userName, const std::string& password) {
    const auto service =
        StartRequest(clientLibrary, database, userName, password, BuildHeaderRequest);
    std::string header;
    for (const std::string& line : service->ReadLines())
        header += line + "\n";
    return header;
}

long ShutdownModeFromHeader(const std::string& header) {
    if (header.find("Database header page information") == std::string::npos) return -1;
    const std::string attributes = HeaderValue(header, "Attributes");
    if (attributes.find("full shutdown") != std::string::npos) return 3;
    if (attributes.find("single-user maintenance") != std::string::npos) return 2;
    // Older servers say only "shutdown".
    if (attributes.find("multi-user maintenance") != std::string::npos ||
        attributes.find("shutdown") != std::string::npos)
        return 1;
    return 0;
}

std::string BuildBackupRequest(const std::string& path, const std::string& backupFile) {
    return BackupFileRequest(isc_action_svc_backup, path, backupFile,
                             isc_spb_bkp_no_garbage_collect);
}

std::string BuildRestoreRequest(const std::string& path, const std::string& backupFile) {
    // Without the shadows: a shadow keeps its absolute path, so the server would write one
    // where the original database's shadow lies.
    return BackupFileRequest(isc_action_svc_restore, path, backupFile,
                             isc_spb_res_create | isc_spb_res_no_shadow);
}

void BackupDatabase(const std::string& clientLibrary, const std::string& database,
                    const std::string& userName, const std::string& password,
                    const std::string& backupFile, const ServiceLineHandler& onLine) {
    const auto service =
        StartRequest(clientLibrary, database, userName, password,
                     [&](const std::string& path) { return BuildBackupRequest(path, backupFile); });
    // A failure of the backup arrives while its output is read.
    service->ReadLines(onLine);
}

void RestoreDatabase(const std::string& clientLibrary, const std::string& backupFile,
                     const std::string& database, const std::string& userName,
                     const std::string& password, const ServiceLineHandler& onLine) {
    const auto service =
        StartRequest(clientLibrary, database, userName, password, [&](const std::string& path) {
            return BuildRestoreRequest(path, backupFile);
        });
    service->ReadLines(onLine);
}

void ProbeMaintenanceService(const std::string& clientLibrary, const std::string& database,
                             const std::string& userName, const std::string& password) {
    const auto service =
        StartRequest(clientLibrary, database, userName, password, BuildLimboListRequest);
    // The service reports a failure of its own when its output is read.
    service->ReadLines();
}

} // namespace xqv
