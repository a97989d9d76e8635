// The plain driver of one fuzz target (FOLVANE_FUZZ_TARGET), built with the program's own compiler
// for the test suite: every input kept under regressions/<target>/ goes through the target's entry in
// a child of its own, within the time and memory a hostile file may take, so a hang or a huge
// allocation fails its case instead of stalling the suite. The seeds the fuzzer starts from go
// through the entry too. "--seeds DIR" only writes the seeds into DIR, for scripts/fuzz.

#include "FuzzTarget.h"
#include "Seeds.h"

#include "support/TestEnv.h"
#include "support/WithinLimits.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

using namespace folvane;

namespace {

const QString kTarget = QStringLiteral(FOLVANE_FUZZ_TARGET);

/// The kept inputs' file names.
std::vector<std::string> KeptInputs()
{
    std::vector<std::string> names;
    for (const QString &name : QDir(QStringLiteral(FOLVANE_FUZZ_REGRESSIONS)).entryList(QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

int RunEntry(const QByteArray &bytes)
{
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

class Kept : public ::testing::TestWithParam<std::string> {};

TEST_P(Kept, RunsWithinLimits)
{
    if (test::RanWithinLimits())
        return;
    QFile file(QStringLiteral(FOLVANE_FUZZ_REGRESSIONS "/") + QString::fromStdString(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(RunEntry(file.readAll()), 0);
}

INSTANTIATE_TEST_SUITE_P(Regressions, Kept, ::testing::ValuesIn(KeptInputs()), [](const auto &info) {
    // Test names take letters, digits and "_" only.
    std::string name = info.param;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Kept);

// The seeds are valid files of the kind the target reads; their way through the entry is the way
// most inputs the fuzzer makes from them start.
TEST(Seeds, GoThroughTheEntry)
{
    if (test::RanWithinLimits())
        return;
    const std::vector<fuzz::Seed> seeds = fuzz::SeedsFor(kTarget);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << kTarget.toStdString();
    for (const fuzz::Seed &seed : seeds) {
        EXPECT_FALSE(seed.bytes.isEmpty()) << seed.name.toStdString();
        EXPECT_EQ(RunEntry(seed.bytes), 0) << seed.name.toStdString();
    }
}

int WriteSeeds(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 1;
    for (const fuzz::Seed &seed : fuzz::SeedsFor(kTarget)) {
        QFile file(folder + QStringLiteral("/seed-") + seed.name);
        if (seed.bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed.bytes) != seed.bytes.size())
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    test::InstallTestEnvironment();
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0)
        return WriteSeeds(QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
