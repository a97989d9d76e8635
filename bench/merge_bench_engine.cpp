// The combine of merge_bench in a process of its own that loads only what the merge needs: it
// drives the PDF engine as CombineOrderPdf does (open, one add per document with all pages and a
// yield to the event loop, close). The program itself has its libraries loaded long before a user
// combines anything, so the start-up of a process that loads all of them is not part of a combine;
// merge_bench also times that process, for comparison.
//
// Usage: merge_bench_engine OUTPUT LIST (one input path a line). Writes OUTPUT.run with the seconds
// the combine itself took.
//
// merge_bench_engine --split SOURCE BASE splits SOURCE a page to a file, BASE_1.pdf, BASE_2.pdf...,
// as the split command does, and writes BASE.run with the seconds the split took (and BASE.failed
// with the reason, when it failed).

#include "platform/PdfMerge.h"
#include "platform/PdfSplit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <chrono>

namespace {

void NoteSeconds(const QString &path, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile note(path);
    if (note.open(QIODevice::WriteOnly))
        note.write(QByteArray::number(seconds, 'f', 6));
}

using folvane::Outcome;

int Split(const QString &source, const QString &base)
{
    const auto start = std::chrono::steady_clock::now();
    const folvane::PdfEngine::PdfSplit split(source);
    const Outcome done = split.Opened() ? split.Run(QString(), base) : split.Opened();
    NoteSeconds(base + ".run", start);
    if (!done) {
        QFile why(base + ".failed");
        if (why.open(QIODevice::WriteOnly))
            why.write(done.reason.toUtf8());
    }
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--split") {
        QCoreApplication app(argc, argv);
        return Split(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QFile list(QString::fromLocal8Bit(argv[2]));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    QStringList inputs;
    QTextStream in(&list);
    while (!in.atEnd())
        inputs << in.readLine();
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    {
        folvane::PdfEngine::PdfMerge merge(out);
        ok = merge.Opened().ok;
        for (const QString &path : inputs) {
            ok = ok && merge.Add(path, QStringLiteral("0")).ok;
            QCoreApplication::processEvents();
        }
        ok = ok && merge.Close().ok;
    }
    NoteSeconds(out + ".run", start);
    return ok ? 0 : 1;
}
