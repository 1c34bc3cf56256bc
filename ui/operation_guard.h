// What a run or a command on the database or the service holds while it works: the
// installation's lock, the machine kept awake, and the end of the Windows session refused with a
// reason the system shows. A logoff, shutdown or sleep half-way could leave the database in
// shutdown and the service stopped.
#pragma once

#include <windows.h>
#include <string>
#include "location_lock.h"

namespace xqv {

class OperationGuard {
public:
    // Throws xqv::Error with the refusal when another operation holds the installation.
    OperationGuard(HWND window, const std::string& location);
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    // True while one is held in this process: the window then refuses the end of the session.
    static bool Active();

private:
    LocationLock lock_;
    HWND window_;
};

} // namespace xqv
