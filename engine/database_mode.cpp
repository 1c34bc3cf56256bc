#include "database_mode.h"

#include "db_services.h"
#include "errors.h"
#include "fb_client.h"
#include "location_lock.h"
#include "run_marker.h"
#include "run_window.h"
#include "update.h"

namespace xqv {

namespace {

// clang-format off
const char* const kNoServerPart = "Программа обновления, исходя из заданного пути к обновляемой программе, обнаружила, что на данном компьютере отсутствует СЕРВЕРНАЯ часть обновляемой программы, поэтому выполнение данной функции невозможно!";
// clang-format on

// The server's refusal of a database already in the mode asked for.
const char* const kAlreadyInMode = "Target shutdown mode is invalid for database";

// Known by its code where the client library reports one, by its text otherwise.
bool AlreadyInMode(const std::exception& e) {
    const auto* client = dynamic_cast<const fb::ClientError*>(&e);
    if (client && client->IscCode() == isc_bad_shutdown_mode) return true;
    return std::string(e.what()).find(kAlreadyInMode) != std::string::npos;
}

struct ModeSwitch {
    const char* firstLine;
    void (*operation)(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password);
    const char* done;
    const char* alreadyInMode;
    bool online;
};

// A database online after an unfinished run: the run's marker must know before anyone restores
// the database over what users enter from now on.
void NoteOnline(const ModeSwitch& mode) {
    if (mode.online) NoteDatabaseOnline(Context.ProgramLocation);
}

void SwitchDatabaseMode(const std::string& location, const std::string& password,
                        const ModeSwitch& mode) {
    InitVariables(location);
    SaveExceptionToLog(mode.firstLine);
    ProcessMessages();
    RequireServerPart();
    ServerLock server;
    try {
        mode.operation(Window().Profile().ClientLibraryName, Context.DbConnectString, "SYSDBA",
                       password);
        NoteOnline(mode);
        SaveExceptionToLog(mode.done);
        ProcessMessages();
        Window().ShowMessage(mode.done, MessageKind::Information, DialogButtons::Ok,
                             DialogAnswer::Ok);
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        ProcessMessages();
        if (!AlreadyInMode(e)) throw;
        NoteOnline(mode);
        SaveExceptionToLog(mode.alreadyInMode);
        ProcessMessages();
        Window().ShowMessage(mode.alreadyInMode, MessageKind::Warning, DialogButtons::Ok,
                             DialogAnswer::Ok);
    }
}

} // namespace

void RequireServerPart() {
    if (!Context.ServerPartFound) throw Error(kNoServerPart);
}

void DatabaseOnlineCommand(const std::string& location, const std::string& password) {
    SwitchDatabaseMode(location, password,
                       {"Перевод базы данных в многопользовательский режим (OnLine)",
                        BringDatabaseOnline,
                        "База данных переведена в многопользовательский режим.",
                        "База данных уже работает в многопользовательском режиме.", true});
}

void DatabaseShutdownCommand(const std::string& location, const std::string& password) {
    SwitchDatabaseMode(location, password,
                       {"Перевод базы данных в однопользовательский режим (Shutdown)",
                        ShutdownDatabase, "База данных переведена в однопользовательский режим.",
                        "База данных уже находится в однопользовательском режиме.", false});
}

} // namespace xqv
