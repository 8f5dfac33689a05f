// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets handed over by the service manager (systemd's LoadCredential=, which copies
// root's files into a folder only the service's user reads and names it in
// $CREDENTIALS_DIRECTORY): the TLS certificate and key and the PostgreSQL password,
// taken from there when the command line names none. Without systemd: the real program
// as an unprivileged child with CREDENTIALS_DIRECTORY set, beside a key only root reads.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "server/http/ServerConfig.h"
#include "server/storage/Connection.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;
namespace fs = std::filesystem;

namespace {

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CredentialsTest, PasswordsJoinPostgresAddressesThatHoldNone)
{
    const TempFolder folder;
    write(folder.file("db-password"), "p@ss w&rd=1\n");
    struct Case
    {
        const char* what;
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "postgresql://zorvane@db.example/zorvane",
         "postgresql://zorvane@db.example/zorvane?password=p%40ss%20w%26rd%3D1"},
        {"with_query", "postgresql://zorvane@db/z?sslmode=require",
         "postgresql://zorvane@db/z?sslmode=require&password=p%40ss%20w%26rd%3D1"},
        {"password_in_user", "postgresql://zorvane:own@db/z", "postgresql://zorvane:own@db/z"},
        {"password_parameter", "postgresql://zorvane@db/z?password=own",
         "postgresql://zorvane@db/z?password=own"},
        {"sqlite_file", "/var/lib/zorvane/zorvane.db", "/var/lib/zorvane/zorvane.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConfig config;
        config.databasePath = c.address;
        ASSERT_EQ(applyCredentials(config, folder.file("").c_str()), "");
        EXPECT_EQ(config.databasePath, c.expected);
        EXPECT_EQ(printableAddress(config.databasePath).find("p%40ss"), std::string::npos);
        EXPECT_TRUE(config.tlsCertificateFile.empty());
    }
    // The replica of the searches gets it too.
    ServerConfig replica;
    replica.databasePath = "postgresql://z@primary/z";
    replica.searchDatabase = "postgresql://z@replica/z";
    ASSERT_EQ(applyCredentials(replica, folder.file("").c_str()), "");
    EXPECT_EQ(replica.searchDatabase, "postgresql://z@replica/z?password=p%40ss%20w%26rd%3D1");
}

TEST(CredentialsTest, TlsFilesServeUnlessTheCommandLineNamesOthers)
{
    const TempFolder folder;
    ServerConfig none;
    EXPECT_EQ(applyCredentials(none, nullptr), "");
    EXPECT_EQ(applyCredentials(none, ""), "");
    EXPECT_EQ(applyCredentials(none, folder.file("").c_str()), ""); // an empty folder
    EXPECT_TRUE(none.tlsCertificateFile.empty());

    write(folder.file("tls-key"), "key");
    ServerConfig halfPair;
    EXPECT_EQ(applyCredentials(halfPair, folder.file("").c_str()),
              "the credentials hold tls-key without tls-cert");

    write(folder.file("tls-cert"), "certificate");
    ServerConfig pair;
    ASSERT_EQ(applyCredentials(pair, folder.file("").c_str()), "");
    EXPECT_EQ(pair.tlsCertificateFile, folder.file("tls-cert"));
    EXPECT_EQ(pair.tlsKeyFile, folder.file("tls-key"));

    ServerConfig given;
    given.tlsCertificateFile = "/etc/ssl/own.pem";
    given.tlsKeyFile = "/etc/ssl/own.key";
    ASSERT_EQ(applyCredentials(given, folder.file("").c_str()), "");
    EXPECT_EQ(given.tlsKeyFile, "/etc/ssl/own.key");

    write(folder.file("db-password"), std::string(5000, 'x'));
    ServerConfig big;
    EXPECT_NE(applyCredentials(big, folder.file("").c_str()).find("larger than"),
              std::string::npos);
}

/// Sets an environment variable for the test's children while the object lives.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
};

TEST(CredentialsTest, AnUnprivilegedServerServesHttpsWithTheKeyRootHandedOver)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a root-only key to an unprivileged child";
    }
    if (!fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    }
    const TempFolder folder;
    ASSERT_TRUE(makeCertificates(folder));
    // Root's key, which the service's user may not read...
    ::chmod(folder.file("server.key").c_str(), 0600);
    // ...and the service manager's copies in a folder of the service's user (nobody).
    const std::string credentials = folder.file("credentials");
    fs::create_directory(credentials);
    fs::copy_file(folder.file("server.pem"), credentials + "/tls-cert");
    fs::copy_file(folder.file("server.key"), credentials + "/tls-key");
    const uid_t nobody = 65534;
    for (const char* name : {"", "/tls-cert", "/tls-key"}) {
        ASSERT_EQ(::chown((credentials + name).c_str(), nobody, nobody), 0);
    }
    ::chmod((credentials + "/tls-cert").c_str(), 0400);
    ::chmod((credentials + "/tls-key").c_str(), 0400);
    // The database folder is the service's user's too (its state directory).
    const std::string state = folder.file("state");
    fs::create_directory(state);
    ASSERT_EQ(::chown(state.c_str(), nobody, nobody), 0);
    ::chmod(folder.file("").c_str(), 0711);
    // On PostgreSQL the password goes with the credentials too (the test cluster trusts
    // loopback, so it shows only that the address with it still connects).
    const TestDatabase postgres("unused.db");
    const std::string database =
        TestDatabase::onPostgres() ? postgres.address() : state + "/server.db";
    if (TestDatabase::onPostgres()) {
        write(credentials + "/db-password", "not needed\n");
        ASSERT_EQ(::chown((credentials + "/db-password").c_str(), nobody, nobody), 0);
        ::chmod((credentials + "/db-password").c_str(), 0400);
    }
    ::chmod(credentials.c_str(), 0500);
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", "--"};

    // Named on the command line, root's key cannot be read by the child.
    ServerProcess direct(database, {"--tls-cert", folder.file("server.pem"), "--tls-key",
                                    folder.file("server.key")});
    direct.setLauncher(asNobody);
    std::string error;
    EXPECT_FALSE(direct.start(error));
    EXPECT_NE(direct.log().find("cannot read the key"), std::string::npos) << direct.log();

    // Handed over as credentials, it serves HTTPS.
    const ScopedEnvironment handed("CREDENTIALS_DIRECTORY", credentials);
    ServerProcess server(database);
    server.setLauncher(asNobody);
    ASSERT_TRUE(server.start(error)) << error << server.log();
    EXPECT_EQ(server.serviceUrl().rfind("https://127.0.0.1:", 0), 0U) << server.log();
    EXPECT_EQ(server.siteUrl().rfind("https://127.0.0.1:", 0), 0U);
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
