/*
 * Database files go in a "database" folder under the test environment's real directory.
 */
#include <sys/stat.h>
#include <unistd.h>
#include "test_env.h"
#include "test_place.h"

namespace dbtest {

std::string FreshDatabasePath(const std::string& fileName) {
    const std::string folder = testenv::RealDir() + "/database";
    // Errors are ignored: an existing folder or a missing file still leaves a path naming no file.
    mkdir(folder.c_str(), 0777);
    const std::string path = folder + "/" + fileName;
    unlink(path.c_str());
    return path;
}

bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

const char* OtherSystemLibrary() {
    return "libc.so.6";
}

} // namespace dbtest
