// Compiled into every native test program. The Linux client library converts database file names
// with the C library's locale, which a program has only once it takes it: as isql does, the test
// programs take their environment's, so that a test folder with Cyrillic letters is reachable.
#include <clocale>

namespace {

[[maybe_unused]] const bool kLocaleTaken = std::setlocale(LC_ALL, "") != nullptr;

} // namespace
