// SPDX-License-Identifier: GPL-3.0-or-later
// zorvane-cli: the searches and the login check of the desktop client, from the command
// line. See UsageText() for the commands.

#include <chrono>

#include <QCoreApplication>

#include "CliOptions.h"
#include "CliSession.h"
#include "ResultWriter.h"
#include "core/platform/Curl.h"
#include "core/platform/Thread.h"
#include "core/platform/ThunderAgent.h"
#include "protocol/Version.h"

int main(int argc, char* argv[])
{
    zorvane::platform::curlGlobalInit();
    QCoreApplication application(argc, argv);
    using namespace zorvane::cli;

    QString error;
    const auto options = ParseCommandLine(QCoreApplication::arguments().mid(1), &error);
    if (!options) {
        PrintError(error + QStringLiteral(" (see zorvane-cli --help)"));
        return kUsage;
    }
    if (options->help) {
        PrintOut(UsageText());
        return kFound;
    }
    if (options->version) {
        PrintOut(QStringLiteral("zorvane-cli %1\n").arg(QLatin1String(zorvane::kVersion)));
        return kFound;
    }

    // The automatic download tool, as the desktop client has it (looked up when used).
    zorvane::platform::RegisterThunderAgentOnDemand();
    ResultWriter writer(options->json);
    int status = kUsage;
    {
        CliSession session(*options, writer);
        const auto immediate = session.start();
        status = immediate ? *immediate : QCoreApplication::exec();
    }
    // The worker has answered; let it finish its clean-up before the process ends.
    zorvane::platform::Thread::waitForAll(std::chrono::seconds(30));
    return status;
}
