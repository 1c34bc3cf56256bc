// What in a database reaches beyond its own file: external tables (their rows live in a file the
// metadata names), further files of the database (secondary files and shadows), and stored code
// that may reach another database or run code outside the server. A copy of a database keeps all
// of them: whatever runs on the copy can reach the same files and databases as the original.
#pragma once

#include <string>
#include <vector>

namespace xqv {

// One piece of stored code that needs a closer look: its kind as a person reads it
// ("процедура", "триггер", ...), its name, and its text (empty for external code, which has
// none the server keeps).
struct StoredCode {
    std::string kind;
    std::string name;
    std::string source;
    bool external = false; // its body is a module outside the server (EXTERNAL NAME ... ENGINE)
    std::string readError; // why its text could not be read (a server before 2.1)
};

struct DatabaseReach {
    std::vector<std::string> externalTables; // "TABLE: file"
    std::vector<std::string> files;          // secondary files and shadows, with their paths
    // Procedures, triggers, functions and packages whose text mentions EXTERNAL, and external
    // routines. Whether a text really reaches outside is the caller's to decide.
    std::vector<StoredCode> code;
};

// Reads all of it from the metadata of the database, through one attachment. What a server of
// an older version does not have (functions and packages with a body, external routines) is
// passed over. Raises the attach error or the server's error.
DatabaseReach ReadDatabaseReach(const std::string& clientLibrary, const std::string& database,
                                const std::string& userName, const std::string& password);

} // namespace xqv
