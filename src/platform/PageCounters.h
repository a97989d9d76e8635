#pragma once
// Page counters for PDF and TIFF files. The counting is done by a worker process (Worker.h), one
// for each counter, kept for all its counts: a file that would crash, hang or exhaust a reader
// counts as unreadable, and the reason is kept. Neither ever throws or blocks on a special file.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace folvane {

class Worker;

namespace pagecount {

/// Counts in this process: only the worker calls these. As the counters below.
std::int32_t PdfPagesHere(const QString &path, const QString &ownerPassword, const QString &userPassword);
std::int32_t TiffPagesHere(const QString &path);

/// A counter's worker and the counts asked of it ahead.
class Queue;

}  // namespace pagecount

class PdfPageCounter {
public:
    PdfPageCounter();
    ~PdfPageCounter();
    PdfPageCounter(const PdfPageCounter &) = delete;
    PdfPageCounter &operator=(const PdfPageCounter &) = delete;

    /// Pages of the PDF at path; below 1 when it cannot be read (damaged, wrong password, not a
    /// regular file, missing, or its count passed a limit of the worker's).
    std::int32_t PageCount(const QString &path) const;
    /// Starts counting these files with the passwords set now, so that the worker counts while the
    /// caller does other work; PageCount then takes the answers in this order.
    void CountAhead(const QStringList &paths) const;
    /// Why the worker gave no count for the last PageCount (it passed a limit, ended, or the wait was
    /// cancelled); empty when it counted, also when the count says the file is unreadable.
    const QString &LastFailure() const noexcept;
    /// Whether the last PageCount was abandoned by the wait hook (ScopedWaitHook, ChildProcess.h).
    bool LastCancelled() const noexcept;

    /// The counter keeps the last passwords it was given and tries each one that is set.
    void SetOwnerPassword(const QString &password) { owner_ = password; }
    void SetUserPassword(const QString &password) { user_ = password; }
    const QString &OwnerPassword() const noexcept { return owner_; }
    const QString &UserPassword() const noexcept { return user_; }

private:
    QString owner_;
    QString user_;
    std::unique_ptr<pagecount::Queue> queue_;
};

class TiffPageCounter {
public:
    TiffPageCounter();
    ~TiffPageCounter();
    TiffPageCounter(const TiffPageCounter &) = delete;
    TiffPageCounter &operator=(const TiffPageCounter &) = delete;

    /// Pages of the TIFF at path (0 is a valid count); below 0 when it cannot be read.
    std::int32_t PageCount(const QString &path) const;
    const QString &LastFailure() const noexcept;

private:
    std::unique_ptr<pagecount::Queue> queue_;
};

}  // namespace folvane
