#include "location_lock.h"

#include <cstdint>
#include <cstdio>
#include "errors.h"
#include "system_routines.h"

namespace xqv {

namespace {

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return path;
    char longName[MAX_PATH] = {};
    const DWORD longLength = GetLongPathNameA(full, longName, sizeof longName);
    return longLength > 0 && longLength < sizeof longName ? longName : full;
}

} // namespace

std::string LocationLockName(const std::string& location) {
    std::string path = FullPath(location);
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

LocationLock::LocationLock(const std::string& location) {
    mutex_ = CreateMutexA(nullptr, FALSE, LocationLockName(location).c_str());
    // A lock that another session created and this user may not open is held all the same.
    const DWORD wait = mutex_ ? WaitForSingleObject(mutex_, 0) : WAIT_TIMEOUT;
    // Abandoned: its holder ended without letting go, and the lock is now this operation's.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return;
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
    throw Error("С программой в каталоге \"" + location +
                "\" уже работает другая программа обновления (обновление, проверка готовности "
                "или команда меню \"Сервис\"). Дождитесь ее завершения и повторите. Ничего не "
                "изменено.");
}

LocationLock::~LocationLock() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

} // namespace xqv
