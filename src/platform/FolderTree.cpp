#include "platform/FolderTree.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QScopedValueRollback>

namespace folvane {

FolderTree::FolderTree(QWidget *parent) : QTreeView(parent), model_(new QFileSystemModel(this))
{
    // Qt 6 shows no icons without a provider.
    model_->setIconProvider(new QFileIconProvider);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    // Each folder's name is as wide as it is, and the view scrolls sideways to a deep one instead of
    // cutting it to an empty highlighted bar.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAnimated(false);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { onCurrentChanged(current); });
    // The model lists folders in the background, and sorts and adds rows after a listing: a folder
    // chosen by the program is kept in sight as rows come in above it, until the user moves the view.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { keepCurrentInSight(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { keepCurrentInSight(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { keepCurrentInSight(); });
}

void FolderTree::keepCurrentInSight()
{
    if (!followCurrent_ || !currentIndex().isValid())
        return;
    // Once the view has laid the new rows out.
    QMetaObject::invokeMethod(this, [this] {
        if (followCurrent_ && currentIndex().isValid() && isVisible())
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    }, Qt::QueuedConnection);
}

void FolderTree::showEvent(QShowEvent *event)
{
    QTreeView::showEvent(event);
    // A view hidden while it was scrolled had no size to scroll in.
    keepCurrentInSight();
}

bool FolderTree::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        followCurrent_ = false;
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

void FolderTree::scrollContentsBy(int dx, int dy)
{
    // A scroll bar dragged or clicked is the user's; the view's own scrolling passes through here too,
    // so only a scroll bar held down counts.
    if (verticalScrollBar()->isSliderDown() || horizontalScrollBar()->isSliderDown())
        followCurrent_ = false;
    QTreeView::scrollContentsBy(dx, dy);
}

void FolderTree::keyPressEvent(QKeyEvent *event)
{
    followCurrent_ = false;
    QTreeView::keyPressEvent(event);
}

void FolderTree::setSelectedPath(const QString &path)
{
    selectedPath_ = path;
    followCurrent_ = true;
    const QModelIndex index = model_->index(QDir::cleanPath(path));
    const bool changes = index.isValid() && index != currentIndex();
    if (index.isValid()) {
        {
            const QScopedValueRollback setting(settingPath_, true);
            setCurrentIndex(index);
        }
        expand(index);
        scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    // Choosing the folder that is already selected, or one the tree cannot show, still counts as a
    // selection: the program relies on the event to start its search.
    if (!changes)
        emitSelected();
}

void FolderTree::focusInEvent(QFocusEvent *event)
{
    // Taking the focus without a current folder makes the view pick its first row as current; that
    // is no choice of the user's and must not start a search of it.
    const QScopedValueRollback focusing(focusing_, true);
    QTreeView::focusInEvent(event);
}

void FolderTree::onCurrentChanged(const QModelIndex &current)
{
    if (focusing_)
        return;
    if (settingPath_) {
        emitSelected();
        return;
    }
    selectedPath_ = model_->filePath(current);
    // A click makes the folder current first and highlights it only afterwards, from where the click
    // was: a search run from here would show the old folder highlighted while it runs, and folders
    // the model adds meanwhile would move another one under that spot. The view finishes its click
    // first, and several moves before then are one choice.
    if (pendingSelected_)
        return;
    pendingSelected_ = true;
    QMetaObject::invokeMethod(this, [this] {
        if (pendingSelected_)
            emitSelected();
    }, Qt::QueuedConnection);
}

void FolderTree::emitSelected()
{
    pendingSelected_ = false;
    emit FolderSelected();
}

}  // namespace folvane
