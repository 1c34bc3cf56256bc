// The locks of one operation. One operation at a time per installation: a run, a readiness check
// or a command of the service menu on one location, whichever updater window or process starts
// it; two runs at once on one location would back up each other's half-replaced files. And one
// operation at a time on the machine's Firebird server: the service serves every database of the
// machine, so an update of one installation must not stop it under the script of another.
#pragma once

#include <windows.h>
#include <string>

namespace xqv {

// The name of the lock of the installation at location (as typed). An existing folder is known by
// its identity (the volume's serial number and the folder's file index), so every way to it (case,
// a trailing backslash, a relative path, a short name, a substituted drive, a network path to a
// share of this machine) names one lock; a missing one by its full path.
std::string LocationLockName(const std::string& location);

// The name of the machine's server lock.
extern const char* const kServerLockName;

// A named lock held for the object's lifetime; it goes with the process that holds it, also when
// the process is ended from outside. A lock this process holds already is refused as one another
// process holds: a command that starts while another runs (its messages processed) must not take
// it a second time.
class NamedLock {
public:
    // False when the lock is held elsewhere (or here already).
    bool Take(const std::string& name);
    ~NamedLock();
    NamedLock() = default;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
    std::string name_;
};

// Holds the installation's lock for its lifetime.
class LocationLock {
public:
    // Throws xqv::Error with the refusal when another operation holds the lock.
    explicit LocationLock(const std::string& location);

private:
    NamedLock lock_;
};

// Holds the machine's server lock for its lifetime: taken by whatever stops or starts the
// service, shuts a database down, brings it online or runs the release script.
class ServerLock {
public:
    // Throws xqv::Error with the refusal when another operation holds the lock.
    ServerLock();

private:
    NamedLock lock_;
};

} // namespace xqv
