// Documents whose structure is made to hurt a reader, through the commands that read them: every
// one ends within ten seconds and a gigabyte for the largest process (the commands' workers
// included), with an answer: a count, a file that is whole, or a failure whose reason is logged and
// that leaves no output. The window's own process never reads them.

#include "docops/TiffPdfCommands.h"
#include "platform/PageCounters.h"
#include "support/HostilePdfs.h"
#include "support/HostileStructures.h"
#include "support/PdfFixtures.h"
#include "support/TestEnv.h"
#include "support/WithinLimits.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace folvane;

namespace {

clsColSetOrderGrid Record(const QString &path)
{
    clsColSetOrderGrid r;
    const QFileInfo info(path);
    r.filename = info.fileName();
    r.FileLocation = info.absolutePath();
    r.Range = QStringLiteral("0");
    return r;
}

enum class Work { Count, Combine, Append, Split, Information };

struct Shape {
    const char *name;
    std::function<QString(const QString &path)> make;
};

const Shape Shapes[] = {
    {"ChainOf60000IndirectDictionaries", [](const QString &p) { return test::IndirectChainPdf(p, 60000); }},
    {"OnePageListedAMillionTimes", [](const QString &p) { return test::RepeatedPagePdf(p, 1000000); }},
    {"AMillionKidsThatPointNowhere", [](const QString &p) { return test::DanglingKidsPdf(p, 1000000); }},
    {"AMillionDirectKids", [](const QString &p) { return test::DirectKidsPdf(p, 1000000); }},
    {"FieldChain2000Deep", [](const QString &p) { return test::DeepFieldChainPdf(p, 2000); }},
    {"OneWidgetListedThreeMillionTimes", [](const QString &p) { return test::RepeatedWidgetPdf(p, 3000000); }},
};

struct Case {
    Shape shape;
    Work work;
};

std::string Name(const Case &c)
{
    static const char *const works[] = {"Count", "Combine", "Append", "Split", "Information"};
    return std::string(c.shape.name) + "_" + works[static_cast<int>(c.work)];
}

void PrintTo(const Case &c, std::ostream *os) { *os << Name(c); }

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const Shape &shape : Shapes)
        for (Work work : {Work::Count, Work::Combine, Work::Append, Work::Split, Work::Information})
            cases.push_back({shape, work});
    return cases;
}

class HostileStructure : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { test::ClearErrorLog(); }
    test::TempDir dir;
};

/// A failure of the command is logged with a reason, and leaves nothing at the output; a success
/// leaves a document qpdf reads whole.
void ExpectAnswer(bool done, const QString &output, const char *procedure)
{
    if (done) {
        EXPECT_GE(test::QpdfPageCount(output), 1) << output.toStdString();
        return;
    }
    EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
    const QStringList log = test::ErrorLogLines();
    EXPECT_TRUE(log.size() == 1 && log[0].contains(QStringLiteral("in procedure %1 ").arg(QLatin1String(procedure))))
        << log.join('\n').toStdString();
}

}  // namespace

TEST_P(HostileStructure, EndsWithAnAnswerWithinTenSecondsAndAGigabyte)
{
    if (test::RanWithinLimits())
        return;
    const Case &c = GetParam();
    const QString hostile = c.shape.make(dir.filePath("hostile.pdf"));
    ASSERT_FALSE(hostile.isEmpty());
    const QString sound = test::MakeTaggedPdf(dir.path(), "a", 2);
    const QString output = dir.filePath("out.pdf");
    TiffPdfCommands cmd;
    switch (c.work) {
    case Work::Count: {
        PdfPageCounter counter;
        const std::int32_t pages = counter.PageCount(hostile);
        // Whatever the count, the next file is counted as ever.
        EXPECT_EQ(counter.PageCount(sound), 2) << "after " << pages << " pages: " << counter.LastFailure().toStdString();
        break;
    }
    case Work::Combine:
        cmd.colOrderedData = {Record(sound), Record(hostile), Record(sound)};
        cmd.FileNameToSave = output;
        ExpectAnswer(cmd.CombineOrderPdf(), output, "CombineOrderPdf");
        break;
    case Work::Append:
        ExpectAnswer(cmd.AppendPdfFile(hostile, sound, QStringLiteral("0"), output, TiffPdfCommands::RangeGoesTo::FirstDocument), output,
                     "AppendPdfFile");
        break;
    case Work::Split: {
        const QString folder = dir.createFolder(QStringLiteral("parts"));
        const bool done = cmd.SplitPDFFiles(hostile, QString(), folder, QStringLiteral("part"));
        const QStringList parts = QDir(folder + QStringLiteral("/hostile")).entryList(QDir::Files | QDir::Hidden);
        if (done)
            EXPECT_FALSE(parts.isEmpty());
        else
            EXPECT_TRUE(parts.isEmpty()) << parts.join(' ').toStdString();
        break;
    }
    case Work::Information:
        ExpectAnswer(cmd.UpdatePdfMetaData(hostile, QString(), QStringLiteral("Title=x"), output), output, "UpdatePdfMetaData");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(, HostileStructure, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return Name(info.param); });
