// Looking at a database without changing it: its shutdown mode, and a statement tried inside a
// transaction that is always rolled back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace xqv {

class TDBConnection;

// The rows of a query of one column through an open connection, each value as text without its
// trailing blanks (NULL as empty text), read in a read-only transaction that is then rolled
// back. Raises fb::ClientError with the server's message.
std::vector<std::string> QueryTexts(TDBConnection& connection, const std::string& sql);

// The database's shutdown mode as the server reports it: 0 online, otherwise one of the
// shutdown modes (1 multi-user maintenance, 2 single-user, 3 full). Raises the attach error
// (AttachErrorText) or the server's error.
long ReadShutdownMode(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password);

// The server's own version text, as the database attachment reports it (isc_info_firebird_version:
// the first of the texts, e.g. "WI-V2.5.9.27139 Firebird 2.5"). Raises the attach error or the
// server's error.
std::string ReadServerVersion(const std::string& clientLibrary, const std::string& database,
                              const std::string& userName, const std::string& password);

// The first text of an isc_info_firebird_version answer in buffer; empty when the answer holds
// none or runs past size.
std::string FirstVersionText(const char* buffer, std::size_t size);

// Major and minor version in a server's version text ("WI-V2.0.7.13318 ...": 2 and 0); false
// when the text does not have that shape.
bool ParseServerVersion(const std::string& text, int& major, int& minor);

// Runs statement in a transaction of its own that is rolled back whatever the statement did:
// nothing of it is ever committed. Raises fb::ClientError with the server's message when the
// statement fails (after the rollback), and the attach error as ReadShutdownMode does. The
// transaction does not wait for locks: a statement that would wait fails instead.
void ExecuteRolledBack(const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& password,
                       const std::string& statement);

} // namespace xqv
