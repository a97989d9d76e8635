#include "platform/QpdfOpen.h"

#include "platform/FileDescriptor.h"
#include "platform/StreamDecoders.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folvane::qpdfopen {

namespace {

// qpdf reads a file in many small seeks and reads; a small file is cheaper read at once.
constexpr std::int64_t ReadWholeLimit = 4 * 1024 * 1024;

/// The input for qpdf, of the kind asked for.
std::shared_ptr<InputSource> MakeSource(InputFile file, const std::string &name, SourceKind kind, SourceFile *&closed)
{
    closed = nullptr;
    const std::int64_t size = file.Size();
    if (kind == SourceKind::Memory) {
        auto buffer = std::make_unique<Buffer>(static_cast<std::size_t>(size));
        const Expected<std::size_t> read = file.ReadAt(reinterpret_cast<char *>(buffer->getBuffer()), buffer->getSize(), 0);
        if (!read)
            qpdfbudget::FailRead(name, 0, read.reason);
        // Counted once, whole: what qpdf does with a file in memory is bounded by its size.
        qpdfbudget::ChargeRead(size);
        return std::make_shared<BufferInputSource>(name, buffer.release(), true);
    }
    auto shared = std::make_shared<SourceFile>(std::move(file), kind == SourceKind::ClosedFile);
    if (kind == SourceKind::ClosedFile)
        closed = shared.get();
    return qpdfbudget::Counted(name, size, [shared](char *buffer, std::size_t length, std::int64_t offset) {
        return shared->Read(buffer, length, offset);
    });
}

void AddCandidate(std::vector<std::string> &candidates, const QString &password)
{
    if (password.isEmpty())
        return;
    auto add = [&](const std::string &bytes) {
        if (std::find(candidates.begin(), candidates.end(), bytes) == candidates.end())
            candidates.push_back(bytes);
    };
    const std::string utf8 = password.toStdString();
    add(utf8);
    // Files encrypted with RC4 or AES-128 take their passwords in PDFDocEncoding, not UTF-8.
    std::string pdfDoc;
    if (QUtil::utf8_to_pdf_doc(utf8, pdfDoc))
        add(pdfDoc);
}

}  // namespace

SourceFile::SourceFile(InputFile file, bool reopened)
    : file_(std::move(file)), name_(EncodePath(file_.Path())), reopened_(reopened)
{
}

std::size_t SourceFile::Read(char *buffer, std::size_t length, std::int64_t offset)
{
    const Expected<std::size_t> read = file_.ReadAt(buffer, length, offset);
    if (reopened_ && !stayOpen_)
        file_.Close();
    if (!read)
        qpdfbudget::FailRead(name_, offset, read.reason);
    return *read;
}

void SourceFile::StayOpen(bool stay)
{
    stayOpen_ = stay;
    if (reopened_ && !stay)
        file_.Close();
}

std::shared_ptr<QPDFLogger> QuietLogger()
{
    static const std::shared_ptr<QPDFLogger> logger = [] {
        auto l = QPDFLogger::create();
        l->setInfo(l->discard());
        l->setWarn(l->discard());
        l->setError(l->discard());
        return l;
    }();
    return logger;
}

std::string EncodePath(const QString &path) { return QFile::encodeName(path).toStdString(); }

qpdfbudget::Limits OpenLimits(const QString &path)
{
    // A file that cannot be looked at will not open either; the floor is all it gets.
    struct stat st {};
    const std::int64_t allocated = ::stat(EncodePath(path).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
    return {.readBytes = std::max(OpenReadFloor, OpenReadPerAllocatedByte * allocated),
            .decodedBytes = OpenDecodedBytes,
            .time = OpenTime,
            .memoryBytes = OpenMemoryBytes};
}

std::int64_t MaxCrossReferenceBytes(std::int64_t fileSize) { return std::clamp<std::int64_t>(fileSize, 8LL << 20, 16LL << 20); }

Expected<Opened> OpenPdf(const QString &path, const QString &ownerPassword, const QString &userPassword)
{
    return OpenPdf(path, ownerPassword, userPassword, [](std::int64_t size) {
        return size <= ReadWholeLimit ? SourceKind::Memory : SourceKind::OpenFile;
    });
}

Expected<Opened> OpenPdf(const QString &path, const QString &ownerPassword, const QString &userPassword,
                         const std::function<SourceKind(std::int64_t fileSize)> &chooseSource)
{
    streamdecoders::Install();
    const std::string name = EncodePath(path);
    std::vector<std::string> candidates;
    AddCandidate(candidates, ownerPassword);
    AddCandidate(candidates, userPassword);
    if (std::find(candidates.begin(), candidates.end(), std::string()) == candidates.end())
        candidates.emplace_back();

    QString refused;
    for (const std::string &password : candidates) {
        Expected<InputFile> input = InputFile::Open(path);
        if (!input)
            return Outcome(input);
        const std::int64_t size = input->Size();
        const FileIdentity identity = input->Identity();
        // The only streams qpdf decodes while it opens a file are its cross-reference streams.
        const qpdfbudget::Budget structure({.decodedBytes = MaxCrossReferenceBytes(size)});
        std::optional<Expected<Opened>> answer;
        try {
            const SourceKind kind = chooseSource(size);
            SourceFile *closed = nullptr;
            auto source = MakeSource(std::move(*input), name, kind, closed);
            auto pdf = std::make_unique<QPDF>();
            pdf->setLogger(QuietLogger());
            pdf->setSuppressWarnings(true);
            pdf->processInputSource(source, password.empty() ? nullptr : password.c_str());
            if (structure.Overrun().isEmpty())
                answer = Opened{std::move(pdf), password, size, identity, kind, closed};
            else
                answer = Outcome::Failed(QStringLiteral("damaged or not a PDF: %1").arg(structure.Overrun()));
        } catch (const QPDFExc &e) {
            // qpdf tells of what failed after a limit, not of the limit.
            const QString detail = structure.Overrun().isEmpty() ? QString::fromStdString(e.getMessageDetail()) : structure.Overrun();
            if (e.getErrorCode() != qpdf_e_password)
                answer = Outcome::Failed(QStringLiteral("damaged or not a PDF: %1").arg(detail));
            else
                refused = QStringLiteral("encrypted, and no password of the preferences opens it");
        } catch (const std::exception &e) {
            answer = Outcome::Failed(QStringLiteral("cannot be read: %1").arg(QString::fromStdString(e.what())));
        } catch (...) {
            answer = Outcome::Failed(QStringLiteral("cannot be read"));
        }
        // A file that could not be read whole is neither damaged nor refused, whatever qpdf made of it.
        if (!structure.ReadFailure().isEmpty())
            return Outcome::Failed(structure.ReadFailureReason());
        if (answer)
            return std::move(*answer);
    }
    return Outcome::Failed(refused);
}

std::int64_t PageCount(const Opened &opened)
{
    // The root's /Count saves walking every page; it is believed only where the file vouches for
    // it. No page can carry an object number past the highest one, which the trailer's /Size gives
    // when the file opened without a repair or any other warning, and no file holds more pages
    // than bytes. Anything else is settled by walking the tree.
    QPDF &pdf = *opened.pdf;
    QPDFObjectHandle count = pdf.getRoot().getKey("/Pages").getKey("/Count");
    QPDFObjectHandle size = pdf.getTrailer().getKey("/Size");
    if (count.isInteger() && size.isInteger() && pdf.numWarnings() == 0) {
        const long long n = count.getIntValue();
        if (n >= 1 && n < size.getIntValue() && n <= opened.fileSize && n <= std::numeric_limits<std::int32_t>::max())
            return n;
    }
    return WalkPageTree(pdf);
}

std::int64_t WalkPageTree(QPDF &pdf)
{
    QPDFObjectHandle node = pdf.getRoot().getKey("/Pages");
    std::set<QPDFObjGen> seen;
    while (node.isDictionary() && node.hasKey("/Parent") && seen.insert(node.getObjGen()).second)
        node = node.getKey("/Parent");

    // A node with /Kids is a node of the tree, anything else a page; a node met twice is a loop
    // (qpdf refuses a tree that shares a node as well).
    struct Level {
        QPDFObjectHandle kids;
        int next = 0;
        int count = 0;
    };
    std::vector<Level> path;
    std::set<QPDFObjGen> nodes;
    auto enter = [&](QPDFObjectHandle n) {
        if (!nodes.insert(n.getObjGen()).second)
            throw std::runtime_error("the page tree contains a loop");
        if (path.size() == static_cast<std::size_t>(MaxPageTreeDepth))
            throw std::runtime_error(QStringLiteral("the page tree is more than %1 levels deep").arg(MaxPageTreeDepth).toStdString());
        QPDFObjectHandle kids = n.getKey("/Kids");
        path.push_back({kids, 0, kids.isArray() ? kids.getArrayNItems() : 0});
    };
    enter(node);
    // Every page of a sound document is an object of its own, so no tree lists more pages than the
    // file has objects; qpdf would make an object for each page listed again, or for each entry that
    // leads nowhere, and a few kilobytes could list millions.
    // The trailer's /Size says how many; only a tree that lists more is checked against the
    // cross-reference table itself, which a damaged trailer may not match. (qpdf's object count
    // grows with every reference it has parsed, even to objects the file lacks.)
    QPDFObjectHandle size = pdf.getTrailer().getKey("/Size");
    std::int64_t objects = size.isInteger() ? size.getIntValue() : 0;
    bool tableCounted = false;
    std::int64_t pages = 0;
    while (!path.empty()) {
        Level &level = path.back();
        if (level.next == level.count) {
            path.pop_back();
            continue;
        }
        QPDFObjectHandle kid = level.kids.getArrayItem(level.next++);
        if (kid.isDictionary() && kid.hasKey("/Kids"))
            enter(kid);
        else if (++pages > objects && !std::exchange(tableCounted, true))
            objects = std::max<std::int64_t>(objects, static_cast<std::int64_t>(pdf.getXRefTable().size()));
        if (pages > objects && tableCounted)
            throw std::runtime_error(
                QStringLiteral("the page tree lists more pages than the document has objects (%1)").arg(objects).toStdString());
    }
    return pages;
}

Expected<std::int64_t> CountPages(const QString &path, const QString &ownerPassword, const QString &userPassword)
{
    const Expected<std::int64_t> pages = qpdfbudget::Within(OpenLimits(path), [&]() -> Expected<std::int64_t> {
        const Expected<Opened> opened = OpenPdf(path, ownerPassword, userPassword);
        if (!opened)
            return opened;
        return PageCount(*opened);
    });
    if (pages && *pages < 1)
        return Outcome::Failed(QStringLiteral("the document has no readable pages"));
    return pages;
}

}  // namespace folvane::qpdfopen
