/*
 * Loads the client library at run time, turns failed status vectors into ClientError, and
 * implements the owners of database, service, transaction and statement handles. Each owner holds
 * a shared pointer to the library, so the module stays loaded while any of its handles is alive.
 * Every call gets a fresh zeroed StatusVector, and a nonzero return becomes a StatusError built
 * from that vector. Detach, Drop, Commit and Rollback zero the handle only after the library
 * reports success. Until then the destructor still sees a live handle and releases it quietly,
 * ignoring the result.
 */
#include "fb_client.h"

#include "module_loader.h"

namespace xqv::fb {

std::shared_ptr<const ClientLibrary> ClientLibrary::Load(const std::string& fileName) {
    std::string whyNot;
    void* module = OpenModule(fileName, &whyNot);
    if (!module)
        throw Error("Невозможно загрузить клиентскую библиотеку \"" + fileName + "\"" +
                    (whyNot.empty() ? "!" : ": " + whyNot));
    // The shared pointer owns the module from here on, so the throw below for a missing function
    // destroys the object, and its destructor closes the module.
    std::shared_ptr<ClientLibrary> client(new ClientLibrary(module, fileName));
    const char* missing = nullptr;
// Every function in the list is still resolved after one is missing; only the first missing name
// is kept for the message.
#define XQV_FB_CLIENT_RESOLVE(name)                                                                \
    client->api_.name = reinterpret_cast<decltype(&::name)>(ModuleSymbol(module, #name));          \
    if (!client->api_.name && !missing) missing = #name;
    XQV_FB_CLIENT_FUNCTIONS(XQV_FB_CLIENT_RESOLVE)
#undef XQV_FB_CLIENT_RESOLVE
    if (missing)
        throw Error("В клиентской библиотеке \"" + fileName + "\" не найдена функция \"" + missing +
                    "\"!");
    return client;
}

ClientLibrary::~ClientLibrary() {
    CloseModule(module_);
}

std::shared_ptr<const ClientLibrary> SharedClientLibrary(const std::string& fileName) {
    // The first name that loads successfully is kept for the life of the process, and later names
    // are ignored. If Load throws, this stays empty, so the next call tries again.
    static std::shared_ptr<const ClientLibrary> loaded;
    if (!loaded) loaded = ClientLibrary::Load(fileName);
    return loaded;
}

std::vector<std::string> InterpretStatus(const ClientLibrary& client, const ISC_STATUS* status) {
    std::vector<std::string> lines;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret moves cursor past each message it formats and returns 0 once the vector has no
    // more messages. Each line is bounded by the 1024-byte buffer.
    while (client.Api().fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines.emplace_back(buffer);
    return lines;
}

std::string JoinStatusLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // For example, lines "a", "b\n", "c." become "a\r\nb\nc". The first line is added without
        // a separator. "b\n" is preceded by CR LF. "c." gets none because the text already ends
        // with a line feed, and its final full stop is then removed.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += line;
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

ClientError StatusError(const ClientLibrary& client, const ISC_STATUS* status) {
    // A 1 in the first slot marks an error cluster whose code follows it; otherwise 0 is reported.
    const ISC_STATUS firstCode = status[0] == 1 ? status[1] : 0;
    return ClientError(JoinStatusLines(InterpretStatus(client, status)),
                       client.Api().isc_sqlcode(status), firstCode);
}

void Check(const ClientLibrary& client, const StatusVector& status) {
    if (status.Failed()) throw StatusError(client, status);
}

// Attachment

Attachment::Attachment(std::shared_ptr<const ClientLibrary> client) : client_(std::move(client)) {}

Attachment::~Attachment() {
    if (!Attached()) return;
    StatusVector status;
    // The result is ignored so that a destructor never throws.
    client_->Api().isc_detach_database(status, &handle_);
}

ISC_STATUS Attachment::TryAttach(const std::string& database, const std::string& dpb,
                                 StatusVector& status) {
    // The name length is passed as 0, so the library reads the name up to its terminating zero.
    return client_->Api().isc_attach_database(status, 0, database.c_str(), &handle_,
                                              static_cast<short>(dpb.size()), dpb.data());
}

void Attachment::Attach(const std::string& database, const std::string& dpb) {
    StatusVector status;
    if (TryAttach(database, dpb, status)) throw StatusError(*client_, status);
}

void Attachment::Create(const std::string& database, const std::string& dpb) {
    StatusVector status;
    if (client_->Api().isc_create_database(status, 0, database.c_str(), &handle_,
                                           static_cast<short>(dpb.size()), dpb.data(), 0))
        throw StatusError(*client_, status);
}

void Attachment::Detach() {
    StatusVector status;
    if (client_->Api().isc_detach_database(status, &handle_)) throw StatusError(*client_, status);
    // The handle is cleared only when the detach succeeds; on failure the destructor tries again.
    handle_ = 0;
}

void Attachment::Drop() {
    StatusVector status;
    if (client_->Api().isc_drop_database(status, &handle_)) throw StatusError(*client_, status);
    handle_ = 0;
}

// ServiceAttachment

ServiceAttachment::ServiceAttachment(std::shared_ptr<const ClientLibrary> client)
    : client_(std::move(client)) {}

ServiceAttachment::~ServiceAttachment() {
    if (!Attached()) return;
    StatusVector status;
    client_->Api().isc_service_detach(status, &handle_);
}

void ServiceAttachment::Attach(const std::string& serviceName, const std::string& spb) {
    StatusVector status;
    if (client_->Api().isc_service_attach(status, static_cast<unsigned short>(serviceName.size()),
                                          serviceName.c_str(), &handle_,
                                          static_cast<unsigned short>(spb.size()), spb.data()))
        throw StatusError(*client_, status);
}

void ServiceAttachment::Start(const std::string& request) {
    StatusVector status;
    if (client_->Api().isc_service_start(
            status, &handle_, nullptr, static_cast<unsigned short>(request.size()), request.data()))
        throw StatusError(*client_, status);
}

std::vector<std::string> ServiceAttachment::ReadLines() {
    std::vector<std::string> lines;
    ReadLines([&lines](const std::string& line) { lines.push_back(line); });
    return lines;
}

void ServiceAttachment::ReadLines(const std::function<void(const std::string&)>& onLine) {
    // Each query asks for the next single line of output only.
    const char items[] = {isc_info_svc_line};
    std::vector<char> buffer(16384);
    for (;;) {
        StatusVector status;
        if (client_->Api().isc_service_query(status, &handle_, nullptr, 0, nullptr, sizeof items,
                                             items, static_cast<unsigned short>(buffer.size()),
                                             buffer.data()))
            throw StatusError(*client_, status);
        // isc_info_svc_line, a two-byte length, the text; an empty line: the output has ended.
        if (buffer[0] != isc_info_svc_line) break;
        // The two bytes after the tag are read as a little-endian length. For example, bytes 05 00
        // give 5, and the text occupies buffer[3] through buffer[7].
        const auto length = static_cast<size_t>(client_->Api().isc_vax_integer(&buffer[1], 2));
        // This keeps the copy within the buffer: a length above 16381 stops reading instead of
        // overrunning.
        if (length == 0 || length > buffer.size() - 3) break;
        // Without a handler, lines are still drained until the output ends.
        if (onLine) onLine(std::string(&buffer[3], length));
    }
}

void ServiceAttachment::Detach() {
    StatusVector status;
    if (client_->Api().isc_service_detach(status, &handle_)) throw StatusError(*client_, status);
    handle_ = 0;
}

// Transaction

Transaction::Transaction(std::shared_ptr<const ClientLibrary> client)
    : client_(std::move(client)) {}

Transaction::~Transaction() {
    if (!Active()) return;
    StatusVector status;
    client_->Api().isc_rollback_transaction(status, &handle_);
}

void Transaction::Start(isc_db_handle* database, const std::string& tpb) {
    // An empty tpb is passed as a null pointer with length 0.
    TransactionBlock block{database, static_cast<long>(tpb.size()),
                           tpb.empty() ? nullptr : tpb.data()};
    StatusVector status;
    if (client_->Api().isc_start_multiple(status, &handle_, 1, &block))
        throw StatusError(*client_, status);
}

void Transaction::Commit() {
    StatusVector status;
    if (client_->Api().isc_commit_transaction(status, &handle_))
        throw StatusError(*client_, status);
    handle_ = 0;
}

// The handle stays active, so the transaction keeps running after this commit.
void Transaction::CommitRetaining() {
    StatusVector status;
    if (client_->Api().isc_commit_retaining(status, &handle_)) throw StatusError(*client_, status);
}

void Transaction::Rollback() {
    StatusVector status;
    if (client_->Api().isc_rollback_transaction(status, &handle_))
        throw StatusError(*client_, status);
    handle_ = 0;
}

// Like CommitRetaining, this leaves the handle active.
void Transaction::RollbackRetaining() {
    StatusVector status;
    if (client_->Api().isc_rollback_retaining(status, &handle_))
        throw StatusError(*client_, status);
}

// Statement

Statement::Statement(std::shared_ptr<const ClientLibrary> client, isc_db_handle* database)
    : client_(std::move(client)) {
    StatusVector status;
    // If allocation fails, the constructor throws and the destructor never runs for the null
    // handle.
    if (client_->Api().isc_dsql_allocate_statement(status, database, &handle_))
        throw StatusError(*client_, status);
}

Statement::~Statement() {
    if (!handle_) return;
    StatusVector status;
    // DSQL_drop releases the statement handle itself, not only its cursor.
    client_->Api().isc_dsql_free_statement(status, &handle_, DSQL_drop);
}

} // namespace xqv::fb
