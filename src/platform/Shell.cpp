#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace folvane::Shell {

namespace {
std::function<bool(const Request &)> &interceptor()
{
    static std::function<bool(const Request &)> f;
    return f;
}
}  // namespace

QUrl ToUrl(const QString &target)
{
    // An address may hold characters a strict parse refuses, such as the blank of a mail subject;
    // the tolerant parse encodes them. Only a text without a scheme is a local path.
    for (const QUrl::ParsingMode mode : {QUrl::StrictMode, QUrl::TolerantMode}) {
        const QUrl url(target, mode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

void SetInterceptor(std::function<bool(const Request &)> f) { interceptor() = std::move(f); }

bool Open(const QString &target)
{
    if (interceptor())
        return interceptor()({Verb::Open, target, {}});
    return QDesktopServices::openUrl(ToUrl(target));
}

bool Explore(const QString &folder)
{
    if (interceptor())
        return interceptor()({Verb::Explore, folder, {}});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

Outcome Print(const QString &file, const QString &printer)
{
    if (interceptor())
        return interceptor()({Verb::Print, file, printer}) ? Outcome::Done() : Outcome::Failed(QStringLiteral("refused"));
    QStringList args;
    if (!printer.isEmpty())
        args << QStringLiteral("-d") << printer;
    // "--" keeps a file name that starts with "-" from being read as an option.
    args << QStringLiteral("--") << file;
    // lp only hands the job to the spooler and ends; waiting for it is what tells a job taken from
    // one refused (no such printer, no default one, no spooler).
    QProcess lp;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(10000))
        return Outcome::Failed(QStringLiteral("lp could not be started: %1").arg(lp.errorString()));
    if (!lp.waitForFinished(30000)) {
        lp.kill();
        lp.waitForFinished();
        return Outcome::Failed(QStringLiteral("lp did not end within 30 s"));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        return Outcome::Failed(said.isEmpty() ? QStringLiteral("lp ended with %1").arg(lp.exitCode()) : said);
    }
    return Outcome::Done();
}

}  // namespace folvane::Shell
