// One operation at a time per installation: a run, a readiness check or a command of the service
// menu on one location, whichever updater window or process starts it. Two runs at once on one
// location would back up each other's half-replaced files.
#pragma once

#include <windows.h>
#include <string>

namespace xqv {

// The name of the lock of the installation at location (as typed): the same for every spelling
// of one folder that the system's path functions bring to one full path (case, a trailing
// backslash, a relative path, a short name).
std::string LocationLockName(const std::string& location);

// Holds the installation's lock for its lifetime. The lock goes with the process that holds it,
// also when the process is ended from outside.
class LocationLock {
public:
    // Throws xqv::Error with the refusal when another operation holds the lock.
    explicit LocationLock(const std::string& location);
    ~LocationLock();
    LocationLock(const LocationLock&) = delete;
    LocationLock& operator=(const LocationLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

} // namespace xqv
