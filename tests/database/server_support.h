// What the server tests do to the test server without the code under test: create databases,
// attach as some user, run a statement, read one number back.
#pragma once

#include <memory>
#include <string>
#include "fb_client.h"

namespace dbtest {

std::shared_ptr<const xqv::fb::ClientLibrary> Client();
// "localhost/<port>:" + path, the form the product uses.
std::string DatabaseString(const std::string& path);
// A new database in the tests' folder; returns its database string.
std::string CreateTestDatabase(const std::string& fileName);
std::unique_ptr<xqv::fb::Attachment> AttachAs(const std::string& database, const std::string& user,
                                              const std::string& password);
// Runs one statement in its own transaction and commits.
void Execute(const std::string& database, const std::string& sql);
// The first column of the first row of a query whose result is an integer.
long QueryNumber(const std::string& database, const std::string& sql);

// Empty when the server's service manager takes a request naming the database of the kind the
// shutdown is; otherwise why not, in the server's words. Server tests check it first, so that a
// server that cannot switch modes fails them at once with the cause instead of at each wait.
std::string ServiceRequestRefusal(const std::string& database);

} // namespace dbtest
