#include "operation_guard.h"

namespace xqv {

namespace {

int active = 0;

} // namespace

OperationGuard::OperationGuard(HWND window, const std::string& location)
    : lock_(location), window_(window) {
    ++active;
    // Idle sleep does not interrupt the work.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    ShutdownBlockReasonCreate(window_, L"Идет обновление программы или команда с базой данных "
                                       L"и службой Firebird: дождитесь ее завершения.");
}

OperationGuard::~OperationGuard() {
    --active;
    ShutdownBlockReasonDestroy(window_);
    SetThreadExecutionState(ES_CONTINUOUS);
}

bool OperationGuard::Active() {
    return active > 0;
}

} // namespace xqv
