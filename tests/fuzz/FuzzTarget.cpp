#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace folvane::fuzz {

QByteArray Bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

const QString &Scratch()
{
    // scripts/fuzz names a folder of its own (FOLVANE_FUZZ_SCRATCH) and removes it after the run: a
    // fuzzer stopped at a finding or at its time leaves its scratch folder behind.
    static QTemporaryDir dir([] {
        if (qEnvironmentVariableIsSet("FOLVANE_FUZZ_SCRATCH"))
            return qEnvironmentVariable("FOLVANE_FUZZ_SCRATCH");
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    }() + QStringLiteral("/folvane-fuzz-XXXXXX"));
    static const QString path = dir.path();
    Expect(dir.isValid(), "a scratch folder");
    return path;
}

QString WriteInput(const QString &name, const QByteArray &bytes)
{
    const QString path = Scratch() + QLatin1Char('/') + name;
    QFile file(path);
    Expect(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
           "the input written to the scratch folder");
    return path;
}

void Expect(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz target: broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace folvane::fuzz
