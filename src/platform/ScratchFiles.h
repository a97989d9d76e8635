#pragma once
// Files a run keeps between its steps in a folder that other runs use too (the storage folder). Each
// is made new as "<prefix>.<pid>-<six characters><suffix>", so runs at the same time, in one process
// or in several, never share one. The object removes what it made when it goes, on every way out;
// the pid in the name lets a later run remove what a killed one left.

#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace folvane {

class ScratchFiles {
public:
    explicit ScratchFiles(QString folder);
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles &) = delete;
    ScratchFiles &operator=(const ScratchFiles &) = delete;

    /// Removes the regular files "<prefix>.<pid>-XXXXXX<suffix>" of the folder whose process has
    /// ended; those of running processes, this one included, stay.
    void RemoveLeftovers(const QString &prefix, const QString &suffix) const;
    /// A new empty file of this run, "<folder>/<prefix>.<pid>-XXXXXX<suffix>".
    Expected<QString> Make(const QString &prefix, const QString &suffix);
    /// Removes a file that Make gave.
    void Remove(const QString &path);

private:
    QString folder_;
    QStringList made_;
};

/// Removes the regular files "<prefix>.<pid>-XXXXXX<suffix>" of the folder (all encoded names) whose
/// process has ended: the one rule for every temporary file named after its process.
void RemoveFilesOfEndedRuns(const QByteArray &folder, const QByteArray &prefix, const QByteArray &suffix);

}  // namespace folvane
