#pragma once
// The document work the program asks of a worker process (Worker.h), with the interfaces of the
// engines that do it there: a merge as PdfMerge, a split as PdfSplit, the document components as
// AutomationComponent, the image-to-PDF engine as ImagePdfEngine. Each open merge, component or
// image document has a worker of its own; one that passes a limit or ends fails the work with the
// reason, and an output it was writing never appears.

#include "platform/AutomationComponent.h"
#include "platform/ImagePdfEngine.h"
#include "platform/Outcome.h"
#include "platform/PdfMerge.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace folvane {

class Worker;

namespace PdfEngine {

/// A merge in a worker: as PdfMerge (PdfMerge.h). Each add may take time in proportion to the
/// document's size, the close to the size of all the documents added.
class MergeInWorker {
public:
    explicit MergeInWorker(const QString &outputPath, const Passwords &passwords = {});
    ~MergeInWorker();
    MergeInWorker(const MergeInWorker &) = delete;
    MergeInWorker &operator=(const MergeInWorker &) = delete;

    const Outcome &Opened() const noexcept { return opened_; }
    /// As PdfMerge::KeepEncryptionOf; set before that document is added.
    Outcome KeepEncryptionOf(std::size_t input);
    /// Post and Collect.
    Outcome Add(const QString &path, const QString &range);
    /// Asks the worker to add the document without waiting for it: the worker goes on with the
    /// documents asked ahead while the caller takes each answer with Collect.
    Outcome Post(const QString &path, const QString &range);
    /// How the oldest add posted and not yet collected went; a failed add fails the whole merge.
    Outcome Collect();
    /// Writes the output and puts it in place; a worker that did it waits for the next work.
    Outcome Close();

private:
    /// Why the merge takes no more work: it did not open, or it is closed.
    Outcome Usable() const;

    std::unique_ptr<Worker> worker_;  ///< null once closed
    Outcome opened_;
    std::int64_t added_ = 0;  ///< bytes of the documents added
};

/// Starts a worker for the document work a window is about to ask for (Worker::Prestart).
void PrestartWorker();

/// As PdfSplit(sourcePath, passwords).Run(range, outputBase), in a worker; fails as the split does
/// not open when the source cannot be read.
Outcome SplitInWorker(const QString &sourcePath, const Passwords &passwords, const QString &range,
                      const QString &outputBase);

}  // namespace PdfEngine

/// The built-in component of that identifier, run in a worker; null when none has that identifier.
std::unique_ptr<AutomationComponent> CreateWorkerComponent(const QString &progId);

/// ImagePdfEngine's entry points (ImagePdfEngine.h), the document made in a worker of its own.
namespace ImagePdfWorker {

using ImagePdfEngine::ClassBlackWhite;
using ImagePdfEngine::ClassColour;
using ImagePdfEngine::ClassGrey;
using ImagePdfEngine::FnBitsPerPixel;
using ImagePdfEngine::FnCompression;

std::int32_t ApCreate(const QString &outputPath);
std::int32_t ApAddImage(std::int32_t handle, const QString &imagePath);
std::int32_t ApGetFunction(std::int32_t handle, std::int32_t function, std::int32_t n1, std::int32_t n2,
                           const QString &text, std::int32_t n3);
std::int32_t ApSetFunction(std::int32_t handle, std::int32_t function, std::int32_t n1, std::int32_t n2,
                           const QString &text, std::int32_t n3);
std::int32_t ApClose(std::int32_t handle);
void ApDiscard(std::int32_t handle);
QString ApLastError();

}  // namespace ImagePdfWorker

}  // namespace folvane
