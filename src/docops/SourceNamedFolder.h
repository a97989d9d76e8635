#pragma once
// The folder a document command writes into when it is named after the source file: "<chosen
// folder>/<part of the source's name>". It stays inside the chosen folder whatever the source is
// called, and a folder the command made for a run that then failed is removed again when it is
// still empty.
//
// A run that is killed leaves the folder it made, with whatever it had put in place by then; the
// outputs of a split appear together at its end, so that is an empty folder, which the next run of
// the command simply uses. Nothing records the folders made, as a record would outlive the kill
// just the same.

#include "platform/Outcome.h"

#include <QString>

namespace folvane {

class SourceNamedFolder {
public:
    /// "<outputFolder>/<name>", name being a part of the source's file name. A name of only dots ("."
    /// or "..", left by sources such as "..tif" or "...pdf") would be the chosen folder or its parent:
    /// it gets a "_" in front ("_.", "_.."). An empty name leaves the chosen folder itself.
    static QString NamedAfter(const QString &outputFolder, const QString &name);

    explicit SourceNamedFolder(QString path) : path_(std::move(path)) {}
    /// Removes the folder this object made unless Keep() was called; only an empty one goes.
    ~SourceNamedFolder();
    SourceNamedFolder(const SourceNamedFolder &) = delete;
    SourceNamedFolder &operator=(const SourceNamedFolder &) = delete;

    const QString &Path() const noexcept { return path_; }
    /// Makes the folder, one level (its parent must exist), unless something of that name exists.
    Outcome Make();
    /// The run did its work: the folder stays.
    void Keep() noexcept { made_ = false; }

private:
    QString path_;
    bool made_ = false;
};

}  // namespace folvane
