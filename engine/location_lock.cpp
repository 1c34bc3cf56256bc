#include "location_lock.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include "errors.h"
#include "system_routines.h"
#include "win_handle.h"

namespace xqv {

const char* const kServerLockName = "Global\\XqvUpdaterFirebirdServer";

namespace {

// The locks this process holds. A named mutex lets the thread that owns it take it again, so the
// process keeps its own count.
std::set<std::string>& HeldHere() {
    static std::set<std::string> held;
    return held;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return path;
    char longName[MAX_PATH] = {};
    const DWORD longLength = GetLongPathNameA(full, longName, sizeof longName);
    return longLength > 0 && longLength < sizeof longName ? longName : full;
}

// A folder that does not exist has no identity: its full path in upper case stands in.
std::string PathLockName(std::string path) {
    if (path.size() > 3) path = ExcludeTrailingBackslash(path);
    // Upper case in the ANSI code page, Cyrillic letters included, as the file system compares.
    if (!path.empty()) CharUpperBuffA(&path[0], static_cast<DWORD>(path.size()));
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : path)
        hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "Global\\XqvUpdaterInstallation_%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

} // namespace

std::string LocationLockName(const std::string& location) {
    const std::string path = FullPath(location);
    Handle folder(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return PathLockName(path);
    char name[80];
    std::snprintf(name, sizeof name, "Global\\XqvUpdaterInstallation_%08lx_%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    return name;
}

bool NamedLock::Take(const std::string& name) {
    if (mutex_ || HeldHere().count(name)) return false;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // A lock that another session created and this user may not open is held all the same.
    const DWORD wait = mutex ? WaitForSingleObject(mutex, 0) : WAIT_TIMEOUT;
    // Abandoned: its holder ended without letting go, and the lock is now this operation's.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        if (mutex) CloseHandle(mutex);
        return false;
    }
    mutex_ = mutex;
    name_ = name;
    HeldHere().insert(name);
    return true;
}

NamedLock::~NamedLock() {
    if (!mutex_) return;
    HeldHere().erase(name_);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

LocationLock::LocationLock(const std::string& location) {
    if (!lock_.Take(LocationLockName(location)))
        throw Error("С программой в каталоге \"" + location +
                    "\" уже работает другая программа обновления (обновление, проверка "
                    "готовности или команда меню \"Сервис\"). Дождитесь ее завершения и "
                    "повторите. Ничего не изменено.");
}

ServerLock::ServerLock() {
    if (!lock_.Take(kServerLockName))
        throw Error("На этом компьютере другая программа обновления уже работает со службой и "
                    "базами данных сервера Firebird (обновление, пробное обновление или команда "
                    "меню \"Сервис\"). Дождитесь ее завершения и повторите. Ничего не изменено.");
}

} // namespace xqv
