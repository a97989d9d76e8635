/*
 * Generates the benchmarks' inputs and measures their runs. WritePdf builds a qpdf document page
 * by page and writes it. MakeTextPdf and MakeImagePdf each hand it a callback that makes the page
 * dictionary for page number i, and NoiseJpeg supplies the grey JPEGs that MakeImagePdf places.
 * RunChild runs a program under /usr/bin/time and reads the figures back from one temporary file
 * that every call in the process shares, so calls must not overlap. Median reduces repeated
 * samples to one figure.
 */
#include "BenchSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <unistd.h>

extern char **environ;

namespace folvane::bench {

namespace {

// Pages are numbered 1 to pages and appended in that order, and each page dictionary from makePage
// is made indirect first. A count of zero or less writes a PDF with no pages. The static ID fixes
// the trailer /ID, so repeated runs on the same pages write the same bytes.
void WritePdf(const QString &path, int pages, const std::function<QPDFObjectHandle(QPDF &, int)> &makePage)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper doc(pdf);
    for (int i = 1; i <= pages; ++i)
        doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(makePage(pdf, i))), false);
    const QByteArray file = path.toLocal8Bit(); // the writer keeps the name until it has written
    QPDFWriter w(pdf, file.constData());
    w.setStaticID(true);
    w.write();
}

}  // namespace

void MakeTextPdf(const QString &path, int pages, const QString &tag)
{
    WritePdf(path, pages, [&](QPDF &pdf, int i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1"
            " /BaseFont /Helvetica >> >> >> >>");
        // For tag "l3" on page 2, the content is "BT /F1 24 Tf 72 700 Td (l3 p2) Tj ET".
        const std::string text = "BT /F1 24 Tf 72 700 Td (" + QStringLiteral("%1 p%2").arg(tag).arg(i).toStdString()
                                 + ") Tj ET";
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, text));
        return page;
    });
}

void MakeImagePdf(const QString &path, int pages, const std::vector<std::string> &jpegs)
{
    WritePdf(path, pages, [&](QPDF &pdf, int i) {
        // The images are used in turn. With 10 JPEGs, pages 1 and 11 both take jpegs[0].
        const std::string &jpeg = jpegs[static_cast<std::size_t>(i - 1) % jpegs.size()];
        QImage probe;
        // The JPEG is decoded only to read its width and height for the image dictionary.
        // DeviceGray matches the one-channel noise images that NoiseJpeg makes.
        probe.loadFromData(reinterpret_cast<const uchar *>(jpeg.data()), static_cast<int>(jpeg.size()));
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 /Width "
            + std::to_string(probe.width()) + " /Height " + std::to_string(probe.height()) + " >>"));
        // With the /DCTDecode filter, the stored bytes are the JPEG itself, so it goes into the
        // file without being recoded.
        image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << >> >> >>");
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", image);
        // The image is scaled to 540 by 720 points at (36, 36). On the 612 by 792 page this leaves
        // 36 points on every side.
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 540 0 0 720 36 36 cm /Im1 Do Q"));
        return page;
    });
}

std::string NoiseJpeg(int approximateBytes, unsigned seed)
{
    // A fixed seed gives the same pixels on every run, and different seeds give different images.
    QRandomGenerator rng(seed);
    // Noise at quality 90 costs about 0.9 byte a pixel.
    const int side = static_cast<int>(std::sqrt(approximateBytes / 0.9));
    QImage img(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < side; ++x)
            row[x] = static_cast<uchar>(rng.bounded(256));
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return bytes.toStdString();
}

ChildRun RunChild(const std::string &program, const std::vector<std::string> &args)
{
    // A child's peak resident set counts the memory of the process it was spawned from, so the
    // child is started by /usr/bin/time, a small process, which reports the peak it saw.
    static const std::string peakFile = [] {
        char name[] = "/tmp/bench-peak-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        return std::string(name);
    }();
    // The -f format writes user seconds, system seconds and peak resident set in KB on one line.
    // -o sends that line to peakFile rather than to stderr.
    std::vector<std::string> all{"-f", "%U %S %M", "-o", peakFile, program};
    all.insert(all.end(), args.begin(), args.end());
    const std::string time = "/usr/bin/time";
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(time.c_str()));
    for (const std::string &a : all)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both time and the program write their stdout and stderr to /dev/null, so only the peak file
    // carries figures back.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // If the spawn fails, the run keeps its defaults: 0 seconds, exit code -1, no CPU time or
    // peak.
    if (posix_spawn(&pid, time.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A child ended by a signal is reported as exit code -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QFile f(QString::fromStdString(peakFile));
        if (f.open(QIODevice::ReadOnly)) {
            // A failing child makes time write a status line first; the figures are the last line.
            const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
            // "Command exited with non-zero status 1" followed by "0.12 0.03 45678" gives 0.15 CPU
            // seconds and 45678 KB.
            const QList<QByteArray> figures = lines.back().simplified().split(' ');
            // A last line without exactly three fields leaves the CPU time and peak at 0.
            if (figures.size() == 3) {
                run.cpuSeconds = figures[0].toDouble() + figures[1].toDouble();
                run.peakKb = figures[2].toLong();
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The input is sorted in this copy. {3,1,2} gives 2, {4,1,3,2} gives (2+3)/2 = 2.5, and an
    // empty set gives 0.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A missing file, or an empty path, gives size 0.
std::int64_t FileSize(const QString &path) { return QFileInfo(path).size(); }

}  // namespace folvane::bench
