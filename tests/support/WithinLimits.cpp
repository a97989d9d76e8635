/*
 * Runs the current test again in a forked child under memory and time limits, and judges it from
 * outside. The parent builds argv and envp before the fork. The child caps its address space at
 * four times the memory limit (except under AddressSanitizer), sends its output to a temporary
 * file and execs the test binary filtered to this one test. The parent polls a pidfd every 20 ms.
 * Meanwhile it watches the largest resident set in the child's process tree and kills the child
 * once it passes the memory limit or the deadline. Last, it reaps the child and checks exit
 * status, the gtest OK line, elapsed time and peak memory.
 */
#include "support/WithinLimits.h"

#include "support/ChildRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Read before the fork to copy the parent's environment into the child's.
extern char **environ;

namespace folvane::test {

namespace {

constexpr char kChildMark[] = "FOLVANE_WITHIN_LIMITS_CHILD";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer maps a very large shadow region, which an address-space cap would refuse.
constexpr bool kCapAddressSpace = false;
// Instrumented code runs several times slower; the time a case may take is held in the plain build.
constexpr int kSlowdown = 3;
#else
constexpr bool kCapAddressSpace = true;
constexpr int kSlowdown = 1;
#endif

/// A process's resident memory now, from /proc; 0 once it is gone.
std::int64_t ResidentBytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   12345 kB" gives 12345 × 1024 = 12641280 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    // A file with no VmRSS line, as after the process has exited, also gives 0.
    return 0;
}

/// The resident memory of the largest process of the tree under pid, itself included: the program's
/// workers and render children are held to the limit as the program is.
std::int64_t LargestInTree(pid_t pid)
{
    std::int64_t largest = ResidentBytes(pid);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Each thread's children file lists the children that thread started, separated by spaces.
    // Every listed child is walked recursively, and the maximum is kept, not the sum.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (const pid_t c = static_cast<pid_t>(child.trimmed().toInt()); c > 0)
                largest = std::max(largest, LargestInTree(c));
    }
    return largest;
}

}  // namespace

bool RanWithinLimits(const ChildLimits &limits)
{
    if (qEnvironmentVariableIsSet(kChildMark))
        return false;
    const std::string name = CurrentTestName().toStdString();

    QTemporaryFile output;
    if (!output.open()) {
        ADD_FAILURE() << "no file for the output of the child that runs " << name;
        return true;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe in the
    // child of a process with threads.
    const std::string exe = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    // Plain colour keeps the log free of escape codes, so the OK line below matches exactly.
    std::vector<std::string> args{exe, "--gtest_filter=" + name, "--gtest_color=no"};
    // The mark comes first, then the parent's whole environment, so the child's RanWithinLimits
    // answers false.
    std::vector<std::string> env{std::string(kChildMark) + "=1"};
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Four times the resident limit: a 512 MB limit caps the address space at 2 GB, so only
    // mappings far beyond the limit are refused.
    const rlimit addressSpace{static_cast<rlim_t>(4 * limits.bytes), static_cast<rlim_t>(4 * limits.bytes)};
    const int out = output.handle();

    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "the child that runs " << name << " did not start";
        return true;
    }
    // The child only calls setrlimit, dup2, execve and _exit, and exits with 127 if the exec
    // fails.
    if (pid == 0) {
        if (kCapAddressSpace)
            ::setrlimit(RLIMIT_AS, &addressSpace);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    // Wait for the child's end, looking at its memory while it runs.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // For example, a 10-second case may take 30 s under AddressSanitizer.
    const int allowed = limits.seconds * kSlowdown;
    const auto deadline = start + std::chrono::seconds(allowed);
    // Without a pidfd the loop never starts, and the child is killed at once.
    std::string killedFor = pidfd < 0 ? "its end could not be waited for (pidfd_open)" : "";
    while (killedFor.empty()) {
        pollfd end{pidfd, POLLIN, 0};
        // The pidfd becomes readable when the child exits. The 20 ms timeout sets how often memory
        // and the clock are sampled.
        if (::poll(&end, 1, 20) > 0)
            break;
        if (const std::int64_t rss = LargestInTree(pid); rss > limits.bytes) {
            killedFor = "its memory reached " + std::to_string(rss >> 20) + " MB";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            killedFor = "it was still running after " + std::to_string(allowed) + " s";
            break;
        }
    }
    // The child is killed only for memory, time or a missing pidfd. wait4 below then reaps it
    // either way and fills usage.
    if (!killedFor.empty())
        ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (pidfd >= 0)
        ::close(pidfd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_maxrss is in kilobytes, hence the × 1024.
    const std::int64_t peak = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;

    output.seek(0);
    const std::string log = output.readAll().toStdString();
    if (!killedFor.empty()) {
        ADD_FAILURE() << name << " was stopped: " << killedFor << "\n" << log;
        return true;
    }
    // An exit status of 0 is not enough: the log must also hold gtest's OK line for this exact
    // name. A skipped test prints no such line and so fails. The trailing space stops Suite.Case
    // from matching the line of Suite.CaseLonger.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && log.find("[       OK ] " + name + " ") != std::string::npos;
    if (!passed)
        ADD_FAILURE() << name << " did not pass in its child (status " << status << "):\n" << log;
    // Time and peak memory are checked even after a failed run, and each run prints one summary
    // line.
    EXPECT_LE(seconds, allowed) << name;
    EXPECT_LE(peak, limits.bytes) << name << ": peak resident memory " << (peak >> 20) << " MB";
    std::printf("[ limits   ] %s: %.2f s, peak %lld MB\n", name.c_str(), seconds, static_cast<long long>(peak >> 20));
    return true;
}

}  // namespace folvane::test
