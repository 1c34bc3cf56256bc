// Switching a database between shutdown and online through the server's service manager, and
// looking at it the same way without changing anything.
#pragma once

#include <functional>
#include <string>
#include "db_params.h"

namespace xqv {

// Forced shutdown with a one-second wait, then a two-second pause. Raises fb::ClientError
// with the server's message when the server refuses (for a database already shut down the
// message contains "Target shutdown mode is invalid for database").
void ShutdownDatabase(const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password);
// Back to online; an online database is refused with the same message.
void BringDatabaseOnline(const std::string& clientLibrary, const std::string& database,
                         const std::string& userName, const std::string& password);

// The database's header page as the server's statistics service prints it, one line each
// ending in a line feed. Raises fb::ClientError with the server's message.
std::string ReadDatabaseHeader(const std::string& clientLibrary, const std::string& database,
                               const std::string& userName, const std::string& password);
// The shutdown mode a header names on its "Attributes" line: 0 online, 1 multi-user
// maintenance, 2 single-user maintenance, 3 full shutdown; -1 when the text is no header.
long ShutdownModeFromHeader(const std::string& header);

// Asks the server's maintenance service, the one that takes the shutdown and online requests,
// to list the database's limbo transactions: the request goes the way a shutdown goes (the
// service attaches the database for it) and changes nothing. Raises fb::ClientError with the
// server's message when the server refuses it, as it would refuse the shutdown.
void ProbeMaintenanceService(const std::string& clientLibrary, const std::string& database,
                             const std::string& userName, const std::string& password);

// One line of a backup's or restore's verbose output, handed over as the server sends it.
using ServiceLineHandler = std::function<void(const std::string& line)>;

// An online backup of database into backupFile (a path on the database's server), written by the
// server while users stay attached and keep working. Garbage is not collected, so the backup
// only reads the database. Raises fb::ClientError with the server's message.
void BackupDatabase(const std::string& clientLibrary, const std::string& database,
                    const std::string& userName, const std::string& password,
                    const std::string& backupFile, const ServiceLineHandler& onLine);
// A new database made from backupFile on the server of database, without the shadows of the
// original; the server refuses a file that is there already. Raises fb::ClientError with the
// server's message.
void RestoreDatabase(const std::string& clientLibrary, const std::string& backupFile,
                     const std::string& database, const std::string& userName,
                     const std::string& password, const ServiceLineHandler& onLine);

// "service_mgr" for a local database, the server part + ":service_mgr" otherwise; a network
// form without a server part is refused.
std::string ServiceManagerName(const DbLocation& location);
// Version, current version, user name, password.
std::string BuildServiceSpb(const std::string& userName, const std::string& password);
// The properties action with the database path (left out when empty) and, respectively, the
// forced shutdown after one second, or the online option.
std::string BuildShutdownRequest(const std::string& path);
std::string BuildOnlineRequest(const std::string& path);
// The statistics action with the database path and the header-page option; the repair action
// with the database path and the list-limbo-transactions option.
std::string BuildHeaderRequest(const std::string& path);
std::string BuildLimboListRequest(const std::string& path);
// The backup action: database path, backup file, verbose, no garbage collection. The restore
// action: database path, backup file, verbose, create (never replace), no shadows.
std::string BuildBackupRequest(const std::string& path, const std::string& backupFile);
std::string BuildRestoreRequest(const std::string& path, const std::string& backupFile);

} // namespace xqv
