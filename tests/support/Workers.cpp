/*
 * Finds this process's folvane-worker children by reading each thread's child list under /proc and
 * filtering on the executable path, then kills them.
 */
#include "support/Workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>

namespace folvane::test {

std::vector<pid_t> WorkerPids()
{
    std::vector<pid_t> pids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // The kernel lists children per creating thread, so every thread's file is read.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            // Empty or non-numeric tokens, such as after a trailing space, parse as 0 and are
            // skipped.
            const pid_t pid = static_cast<pid_t>(child.trimmed().toInt());
            if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QLatin1String("/folvane-worker")))
                pids.push_back(pid);
        }
    }
    return pids;
}

int KillWorkers()
{
    const std::vector<pid_t> pids = WorkerPids();
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
    // Counts workers found, whether or not each kill succeeded.
    return static_cast<int>(pids.size());
}

}  // namespace folvane::test
