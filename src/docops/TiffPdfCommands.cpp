#include "docops/TiffPdfCommands.h"

#include "app/ErrorLog.h"
#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/modGeneral.h"
#include "docops/CombineProgress.h"
#include "docops/SourceNamedFolder.h"
#include "platform/AtomicOutput.h"
#include "platform/AutomationComponent.h"
#include "platform/ChildProcess.h"
#include "platform/ScratchFiles.h"
#include "platform/WorkerJobs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>
#include <source_location>
#include <utility>

namespace folvane {

namespace {

/// Encrypted inputs open with the passwords the page counter uses during a search, so a row that
/// showed a page count can be merged.
PdfEngine::Passwords PreferencePasswords()
{
    const auto &settings = State().objSettings;
    if (!settings)
        return {};
    return {settings->PrefeOwnerPassword(), settings->PrefeUserPassword()};
}

void RequireEngine(const Outcome &result, std::source_location where = std::source_location::current())
{
    Require(result.ok, ErrNo::EngineFailure, result.reason, where);
}

QString AllPagesUnlessGiven(const QString &range)
{
    return range.isEmpty() ? QStringLiteral("0") : range;
}

void Yield() { QCoreApplication::processEvents(); }

QVariant Int16(std::int16_t value) { return QVariant::fromValue(value); }
QVariant Int32(std::int32_t value) { return QVariant::fromValue(value); }

/// A new component object; an error when none has that identifier.
std::unique_ptr<AutomationComponent> Create(const char *progId,
                                            std::source_location where = std::source_location::current())
{
    std::unique_ptr<AutomationComponent> component = CreateComponent(QString::fromLatin1(progId));
    Require(component != nullptr, ErrNo::CannotCreateObject,
            QStringLiteral("Cannot create the component %1").arg(QLatin1String(progId)), where);
    return component;
}

/// The method's answer; its error becomes ours.
QVariant Call(AutomationComponent &component, const char *method, const QVariantList &args,
              std::source_location where = std::source_location::current())
{
    CallResult r = component.Invoke(QString::fromLatin1(method), args);
    if (!r)
        throw AppError(r.error, r.reason, where);
    return *std::move(r);
}

/// The source's file name (spaces trimmed, folder removed).
QString SourceName(const QString &path) { return modGeneral::GetFileName(modGeneral::TrimSpaces(path)); }

/// The name up to (not including) its last "."; a name without one is an error.
QString CutBeforeLastDot(const QString &name, std::source_location where = std::source_location::current())
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    Require(dot >= 0, ErrNo::InvalidProcedureCall,
            QStringLiteral("Invalid procedure call or argument: \"%1\" has no extension").arg(name), where);
    return name.left(dot);
}

/// The name up to and with its last "."; empty for a name without one.
QString CutAfterLastDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot + 1);
}

/// Makes the folder when it is missing; an error when it cannot be made.
void Make(SourceNamedFolder &folder, std::source_location where = std::source_location::current())
{
    const Outcome made = folder.Make();
    Require(made.ok, ErrNo::PathNotFound, made.reason, where);
}

/// The file-name part the split commands put before each output's number; a "/" would lead out of
/// the output folder.
void RequireFileNamePart(const QString &part, std::source_location where = std::source_location::current())
{
    Require(!part.contains(QLatin1Char('/')), ErrNo::InvalidProcedureCall,
            QStringLiteral("Invalid procedure call or argument: the file name \"%1\" holds a \"/\"").arg(part), where);
}

/// "<folder>/<name.>" for the TIFF commands that work in a folder named after their source.
QString FolderNamedAfter(const QString &outputFolder, const QString &source)
{
    return SourceNamedFolder::NamedAfter(outputFolder, CutAfterLastDot(SourceName(source)));
}

}  // namespace

bool TiffPdfCommands::CombineOrderPdf()
{
    if (FileNameToSave.isEmpty())
        return false;
    FileProccessed = 0;
    cancelRequested_ = false;
    bool result = false;
    Guarded("CombineOrderPdf", Unit::TiffPdfCommands, [&] {
        // While the worker reads a document the window repaints, and a close ends the run at once.
        const ScopedWaitHook whileWaiting([this] {
            QCoreApplication::processEvents();
            return !cancelRequested_;
        });
        PdfEngine::MergeInWorker merge(FileNameToSave, PreferencePasswords());
        RequireEngine(merge.Opened());
        // Every document is asked for at once: the worker goes from one to the next while the
        // window takes each answer, yields and shows the progress.
        // The records are read before the first yield, which lets the dialog run.
        const std::size_t documents = colOrderedData.size();
        for (const clsColSetOrderGrid &record : colOrderedData)
            RequireEngine(merge.Post(modGeneral::ValidateDir(record.FileLocation) + record.filename,
                                     AllPagesUnlessGiven(record.Range)));
        for (std::size_t i = 0; i < documents; ++i) {
            const Outcome added = merge.Collect();
            if (cancelRequested_)
                return;  // the merge is discarded: no output
            RequireEngine(added);
            QCoreApplication::processEvents();
            ++FileProccessed;
            if (progress_)
                progress_->SetProgressValue(FileProccessed);
            if (cancelRequested_)
                return;  // the merge is discarded: no output
        }
        RequireEngine(merge.Close());
        result = true;
    });
    return result;
}

bool TiffPdfCommands::AppendPdfFile(QString SrcFilename, QString AppendFilename, QString Range,
                                    QString SrcTarFilename, RangeGoesTo rangeGoesTo)
{
    bool result = false;
    Guarded("AppendPdfFile", Unit::TiffPdfCommands, [&] {
        const QString range = AllPagesUnlessGiven(Range);
        const bool firstTakesRange = rangeGoesTo == RangeGoesTo::FirstDocument;
        const ScopedWaitHook whileWaiting([] {
            QCoreApplication::processEvents();
            return true;
        });
        PdfEngine::MergeInWorker merge(SrcTarFilename, PreferencePasswords());
        RequireEngine(merge.Opened());
        // The output is a new version of the document the range is not for, and stays as protected
        // as that document was.
        RequireEngine(merge.KeepEncryptionOf(firstTakesRange ? 1 : 0));
        RequireEngine(merge.Post(SrcFilename, firstTakesRange ? range : QStringLiteral("0")));
        RequireEngine(merge.Post(AppendFilename, firstTakesRange ? QStringLiteral("0") : range));
        RequireEngine(merge.Collect());
        RequireEngine(merge.Collect());
        RequireEngine(merge.Close());
        result = true;
    });
    return result;
}

QVariant TiffPdfCommands::ConvertPDFToImage(QString strPDF, QString strImage, std::int32_t param)
{
    if (strPDF.isEmpty() || strImage.isEmpty())
        return QVariant(false);
    bool result = false;
    Guarded("ConvertPDFToImage", Unit::TiffPdfCommands, [&] {
        const auto converter = Create("TiffPdf.Converter");
        Yield();
        Call(*converter, "PDFToImage", {strPDF, strImage, Int16(100), Int16(100), Int16(0), Int32(param), Int16(0)});
        result = true;
    });
    return QVariant(result);
}

bool TiffPdfCommands::ConverImageToTiff(QString strInputImage, QString strOutputImage, std::int32_t nTiffEncoding)
{
    if (strInputImage.isEmpty() || strOutputImage.isEmpty())
        return false;
    bool result = false;
    Guarded("ConverImageToTiff", Unit::TiffPdfCommands, [&] {
        const auto converter = Create("TiffPdf.Converter");
        Yield();
        Call(*converter, "ConvertImageToTiff", {strInputImage, strOutputImage, Int32(nTiffEncoding)});
        result = true;
    });
    return result;
}

bool TiffPdfCommands::UpdatePdfMetaData(QString SrcFile, QString Password, QString Keys_values, QString OutputFilename)
{
    bool result = false;
    Guarded("UpdatePdfMetaData", Unit::TiffPdfCommands, [&] {
        const auto stamper = Create("PdfInfo.Stamper.1");
        if (Keys_values.isEmpty())
            return;
        Call(*stamper, "UpdatePDFInfo", {SrcFile, Password, Keys_values, OutputFilename});
        result = true;
    });
    return result;
}

std::int16_t TiffPdfCommands::GetNoOfPagesFromPDF(QString filename, const QString &)
{
    std::int16_t result = -1;
    Guarded("GetNoOfPagesFromPDF", Unit::TiffPdfCommands, [&] {
        const auto counter = Create("PdfPages.Counter.1");
        bool ok = false;
        const int pages = Call(*counter, "GetNumberOfPages", {filename, QString()}).toInt(&ok);
        Require(ok, ErrNo::TypeMismatch, QStringLiteral("Type mismatch: the page count is not a number"));
        Require(pages >= std::numeric_limits<std::int16_t>::min() && pages <= std::numeric_limits<std::int16_t>::max(),
                ErrNo::Overflow, QStringLiteral("Overflow: %1 pages").arg(pages));
        result = static_cast<std::int16_t>(pages);
    });
    return result;
}

QString TiffPdfCommands::GetPdfMetaData(QString filename, QString Password)
{
    QString result = QStringLiteral("False");
    Guarded("GetPdfMetaData", Unit::TiffPdfCommands, [&] {
        const auto stamper = Create("PdfInfo.Stamper.1");
        result = Call(*stamper, "UpdatePDFInfo", {filename, Password}).toString();
    });
    return result;
}

bool TiffPdfCommands::AppendFileTiffFile(QString SrcFile, QString AppendFromtiff, std::int16_t insertAtpageno)
{
    if (SrcFile.isEmpty() || AppendFromtiff.isEmpty() || insertAtpageno < 0)
        return false;
    bool result = false;
    Guarded("AppendFileTiffFile", Unit::TiffPdfCommands, [&] {
        const auto editor = Create("TiffPages.Editor.1");
        result = Call(*editor, "AddTIFFPages", {SrcFile, Int16(insertAtpageno), AppendFromtiff}).toBool();
        Yield();
    });
    return result;
}

bool TiffPdfCommands::DeleteTiffPage(QString SrcFile, std::int16_t DeletePageno)
{
    bool result = false;
    Guarded("DeleteTiffPage", Unit::TiffPdfCommands, [&] {
        const auto editor = Create("TiffPages.Editor.1");
        result = Call(*editor, "DeleteTIFFPages", {SrcFile, Int16(DeletePageno)}).toBool();
    });
    return result;
}

bool TiffPdfCommands::Convert_EachTiffToPDFx(const QString &OutputPath)
{
    if (OutputPath.isEmpty())
        return false;
    bool result = false;
    Guarded("Convert_EachTiffToPDFx", Unit::TiffPdfCommands, [&] {
        FileProccessed = 0;
        const auto converter = Create("TiffPdf.Converter");
        // By index: the yield below lets other code run, and nothing it does may invalidate the walk.
        for (std::size_t i = 0; i < colOrderedData.size(); ++i) {
            const clsColSetOrderGrid record = colOrderedData[i];
            const QString source = modGeneral::ValidateDir(record.FileLocation) + record.filename;
            const qsizetype dot = record.filename.indexOf(QLatin1Char('.'));
            Require(dot >= 0, ErrNo::InvalidProcedureCall,
                    QStringLiteral("Invalid procedure call or argument: \"%1\" has no extension").arg(record.filename));
            const QString output = modGeneral::ValidateDir(OutputPath) + record.filename.left(dot) + QStringLiteral(".Pdf");
            Yield();
            Call(*converter, "ConvertTiffToPDF", {source, output});
            ++FileProccessed;
        }
        result = true;
    });
    return result;
}

bool TiffPdfCommands::Convert_EachTiffToPDFbyOne(QString SrcFilePath, QString OutputPath)
{
    if (SrcFilePath.isEmpty() || OutputPath.isEmpty())
        return false;
    bool result = false;
    Guarded("Convert_EachTiffToPDFbyOne", Unit::TiffPdfCommands, [&] {
        const auto converter = Create("TiffPdf.Converter");
        Yield();
        Call(*converter, "ConvertTiffToPDF", {SrcFilePath, OutputPath});
        result = true;
    });
    return result;
}

bool TiffPdfCommands::CombineOrderTiff()
{
    FileProccessed = 0;
    if (FileNameToSave.isEmpty())
        return false;
    // The storage folder is the program's own writable place (the program's folder may not be).
    // Every run has temporary files of its own there, named after the two roles that alternate, so
    // runs at the same time never read each other's pages; all of them go when the run ends.
    const QString folder = State().StorageFolderPath;
    const QString firstRole = QStringLiteral("test_merge_split1"), secondRole = QStringLiteral("test_merge_split2");
    const QString suffix = QStringLiteral(".tif");
    ScratchFiles temporaries(folder);
    bool result = false;
    Guarded("CombineOrderTiff", Unit::TiffPdfCommands, [&] {
        Require(!folder.isEmpty(), ErrNo::PathNotFound, QStringLiteral("the storage folder is not set"));
        for (const QString &role : {firstRole, secondRole}) {
            temporaries.RemoveLeftovers(role, suffix);
            QFile::remove(modGeneral::ValidateDir(folder) + role + suffix);  // the one name earlier versions used
        }
        auto newTemporary = [&](const QString &role) {
            Expected<QString> made = temporaries.Make(role, suffix);
            Require(made.ok, ErrNo::PathFileAccessError, made.reason);
            return *std::move(made);
        };
        const auto editor = Create("TiffPages.Editor.1");
        QString firstPath, first, second;
        for (std::size_t i = 0; i < colOrderedData.size(); ++i) {
            const clsColSetOrderGrid record = colOrderedData[i];
            const QString path = modGeneral::ValidateDir(record.FileLocation) + record.filename;
            Yield();
            bool merged = true;
            if (i == 0) {
                firstPath = path;
            } else if (i == 1) {
                second = newTemporary(secondRole);
                merged = Call(*editor, "MergeTIFF", {firstPath, path, second}).toBool();
            } else if (i % 2 == 0) {
                first = newTemporary(firstRole);
                merged = Call(*editor, "MergeTIFF", {second, path, first}).toBool();
                temporaries.Remove(std::exchange(second, QString()));
            } else {
                second = newTemporary(secondRole);
                merged = Call(*editor, "MergeTIFF", {first, path, second}).toBool();
                temporaries.Remove(std::exchange(first, QString()));
            }
            Require(merged, ErrNo::ComponentFailure, QStringLiteral("%1 could not be merged").arg(path));
            ++FileProccessed;
            if (progress_)
                progress_->SetProgressValue(FileProccessed);
        }
        // The temporary file the last merge wrote; none for a single record.
        const QString merged = !second.isEmpty() ? second : first;
        if (!merged.isEmpty()) {
            const Outcome copied = CopyFileAtomically(merged, FileNameToSave);
            Require(copied.ok, ErrNo::PathFileAccessError, copied.reason);
        }
        if (progress_)
            progress_->SetProgressValue(0);
        result = true;
    });
    // A failed run writes no output, not even the part merged so far; the temporaries go with the run.
    return result;
}

bool TiffPdfCommands::FileExists(QString sFIle) const noexcept
{
    try {
        return !sFIle.isEmpty() && QFileInfo(sFIle).isFile();
    } catch (...) {
        return false;
    }
}

bool TiffPdfCommands::SplitPDFFiles(QString SourceFilePath, QString Range, QString OutputFolder, QString filename)
{
    bool result = false;
    Guarded("SplitPDFFiles", Unit::TiffPdfCommands, [&] {
        const QString name = CutBeforeLastDot(SourceName(SourceFilePath));
        RequireFileNamePart(filename);
        SourceNamedFolder folder(SourceNamedFolder::NamedAfter(OutputFolder, name));
        // The split reads the source in a worker and writes every file or none: a source that does
        // not open leaves the folder made for it empty, and it goes again.
        Make(folder);
        const QString outputBase = modGeneral::ValidateDir(folder.Path()) + filename;
        Yield();
        RequireEngine(PdfEngine::SplitInWorker(SourceFilePath, PreferencePasswords(), Range, outputBase));
        folder.Keep();
        result = true;
    });
    return result;
}

bool TiffPdfCommands::SplitTiffFiles(QString SourceFilePath, const std::int16_t &PageNo, QString OutputFolder,
                                     QString filename)
{
    bool result = false;
    Guarded("SplitTiffFiles", Unit::TiffPdfCommands, [&] {
        RequireFileNamePart(filename);
        SourceNamedFolder folder(FolderNamedAfter(OutputFolder, SourceFilePath));
        Make(folder);
        const QString into = modGeneral::ValidateDir(folder.Path());
        const auto editor = Create("TiffPages.Editor.1");
        Yield();
        result = Call(*editor, "SplitTIFF",
                      {SourceFilePath, Int16(PageNo), into + filename + QStringLiteral("1.tif"),
                       into + filename + QStringLiteral("2.tif")})
                     .toBool();
        if (result)
            folder.Keep();
        Yield();
    });
    return result;
}

bool TiffPdfCommands::ExtractTIFFpagesbyRange(QString strInputTIFF, const std::int16_t &iStartPage,
                                              const std::int16_t &iEndPage, QString StrOutputDir)
{
    bool result = false;
    Guarded("ExtractTIFFpagesbyRange", Unit::TiffPdfCommands, [&] {
        SourceNamedFolder folder(FolderNamedAfter(StrOutputDir, strInputTIFF));
        Make(folder);
        const auto editor = Create("TiffPages.Editor.1");
        Yield();
        result = Call(*editor, "ExtractPages", {strInputTIFF, Int16(iStartPage), Int16(iEndPage), folder.Path()}).toBool();
        if (result)
            folder.Keep();
        Yield();
    });
    return result;
}

bool TiffPdfCommands::ExtractAllTIFFpages(const QString &SourceFilePath, const QString &OutputFolder)
{
    bool result = false;
    Guarded("ExtractAllTIFFpages", Unit::TiffPdfCommands, [&] {
        SourceNamedFolder folder(FolderNamedAfter(OutputFolder, SourceFilePath));
        Make(folder);
        const auto editor = Create("TiffPages.Editor.1");
        Yield();
        result = Call(*editor, "ExtractAllTIFFpages", {SourceFilePath, folder.Path()}).toBool();
        if (result)
            folder.Keep();
        Yield();
    });
    return result;
}

}  // namespace folvane
