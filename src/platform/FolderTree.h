#pragma once
// The folder tree: folders only, with icons, a selected-path property and a folder-selected signal.

#include <QString>
#include <QTreeView>

class QFileSystemModel;

namespace folvane {

class FolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTree(QWidget *parent = nullptr);

    QString SelectedPath() const { return selectedPath_; }
    /// Selects the folder (expanding its parents) and raises FolderSelected before returning, also
    /// when the path is the one already selected or names no existing folder.
    void setSelectedPath(const QString &path);

signals:
    /// The selection changed: by setSelectedPath, before it returns; by the user, once the view has
    /// finished the click or key that changed it.
    void FolderSelected();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onCurrentChanged(const QModelIndex &current);
    void emitSelected();
    void keepCurrentInSight();

    QFileSystemModel *model_;
    QString selectedPath_;
    bool settingPath_ = false;
    bool focusing_ = false;
    bool pendingSelected_ = false; ///< a user's choice is still to be raised
    bool followCurrent_ = false;   ///< the program chose the folder and the user has not moved the view
};

}  // namespace folvane
