/*
 * Checks that Shell::ToUrl keeps mail and web addresses as addresses, only percent-encoding spaces
 * and other characters, while turning local paths into file URLs with UTF-8 percent-encoding. It
 * also checks that Shell::Print, sent to a spooler socket that does not exist, fails with the text
 * lp wrote.
 */
#include "platform/Shell.h"

#include "support/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <vector>

using namespace folvane;

namespace {

TEST(ShellTest, AddressesStayAddressesAndPathsBecomeFiles)
{
    struct Case {
        QString target;
        QString url; // fully encoded
    };
    const std::vector<Case> cases = {
        {"mailto:support@example.org?subject=Folvane 1.1", "mailto:support@example.org?subject=Folvane%201.1"},
        {"https://www.example.org/", "https://www.example.org/"},
        {"https://www.example.org/a b", "https://www.example.org/a%20b"},
        {"/docs/a b.pdf", "file:///docs/a%20b.pdf"},
        {"/docs/ünï.pdf", "file:///docs/%C3%BCn%C3%AF.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Shell::ToUrl(c.target).toString(QUrl::FullyEncoded), c.url) << c.target.toStdString();
    // A relative path is resolved against the current working directory at the time of the call.
    EXPECT_EQ(Shell::ToUrl("rel.pdf"), QUrl::fromLocalFile(QDir::current().absoluteFilePath("rel.pdf")));
}

TEST(ShellTest, APrintTheSpoolerRefusesFailsWithWhatLpSaid)
{
    // A spooler that is not there takes no job, whatever printers the machine has; the real lp runs.
    test::ScopedEnv spooler("CUPS_SERVER", QStringLiteral("/nonexistent/cups.sock"));
    // An empty interceptor lets the request reach lp itself.
    Shell::SetInterceptor({});
    // Both an empty printer name and a named printer must fail the same way.
    for (const QString printer : {QString(), QStringLiteral("Office")}) {
        SCOPED_TRACE(printer.toStdString());
        const Outcome printed = Shell::Print(QStringLiteral(FOLVANE_SOURCE_DIR "/README.md"), printer);
        EXPECT_FALSE(printed.ok);
        EXPECT_TRUE(printed.reason.contains(QLatin1String("lp: "))) << printed.reason.toStdString();
    }
    // This puts back an interceptor that returns true for every request.
    Shell::SetInterceptor([](const Shell::Request &) { return true; });
}

}  // namespace
