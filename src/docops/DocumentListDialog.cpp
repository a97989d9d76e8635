/*
 * A dialog that lists the chosen documents in a grid, each row with a check box and a page range,
 * and wraps a run over them. On showing, it calls Form_Load while loaded_ is unset and widens to
 * its columns once; closing it, also during a run, unloads it and marks the run as closed. Options
 * are kept in the program's Settings through the pointer-to-member pairs that Remembered()
 * supplies. A run goes through WhileRunning, while RunControls disables buttons and shows a wait
 * pointer and the progress frame counts steps.
 */
#include "docops/DocumentListDialog.h"

#include "app/ErrorLog.h"
#include "app/GridColumns.h"
#include "app/ProgramState.h"
#include "app/modGeneral.h"
#include "docops/modDocOps.h"
#include "platform/CommonDialog.h"
#include "platform/DataGrid.h"
#include "platform/WorkerJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace folvane {

namespace {

const QString kFileNameTip =
    QStringLiteral("A filename can not contain any of the following character.\\n \\/*:''<>|");

const GridColumns &ColumnModel()
{
    // Fails with ObjectNotSet while the program state holds no column model.
    Require(State().objGridColumns != nullptr, ErrNo::ObjectNotSet,
            QStringLiteral("Object variable or With block variable not set"));
    return *State().objGridColumns;
}

}  // namespace

DocumentListDialog::DocumentListDialog(std::string_view unit, int rangeWidth, QWidget *parent)
    : QDialog(parent), unit_(unit), rangeWidth_(rangeWidth)
{
}

DocumentListDialog::~DocumentListDialog() = default;

// ---- opening and closing ------------------------------------------------------------------------

void DocumentListDialog::showEvent(QShowEvent *event)
{
    // The worker that will read the documents starts while the user sets the run up.
    PdfEngine::PrestartWorker();
    if (!loaded_)
        Form_Load();
    // Before QDialog places the dialog, so it is centred at the width it opens with.
    if (!widened_) {
        // Set first, so later shows never widen again.
        widened_ = true;
        modDocOps::WidenToShowColumns(*this, *vsFilesSetOrder);
    }
    QDialog::showEvent(event);
}

void DocumentListDialog::done(int result)
{
    // Lets a run still in progress see that the dialog was closed under it.
    if (running_)
        closedDuringRun_ = true;
    Form_Unload();
    QDialog::done(result);
}

Settings &DocumentListDialog::Store()
{
    Require(State().objSettings != nullptr, ErrNo::ObjectNotSet,
            QStringLiteral("Object variable or With block variable not set"));
    return *State().objSettings;
}

void DocumentListDialog::LoadRememberedOptions()
{
    const RememberedOptions options = Remembered();
    const Settings &settings = Store();
    // Any stored value other than 0 checks the box, and the folder text is restored only while
    // keeping the folder is checked.
    options.keepFolder->setChecked((settings.*options.folderKept.read)() != 0);
    if (options.keepFolder->isChecked())
        txtOutputFolder->setText((settings.*options.folder.read)());
    options.openAfterRun->setChecked((settings.*options.openedAfterRun.read)() != 0);
}

void DocumentListDialog::SaveRememberedOptions()
{
    const RememberedOptions options = Remembered();
    Settings &settings = Store();
    (settings.*options.folderKept.write)(options.keepFolder->isChecked() ? 1 : 0);
    // With the box unchecked, the stored folder is not overwritten.
    if (options.keepFolder->isChecked())
        (settings.*options.folder.write)(txtOutputFolder->text());
    (settings.*options.openedAfterRun.write)(options.openAfterRun->isChecked() ? 1 : 0);
}

// ---- grid ---------------------------------------------------------------------------------------

void DocumentListDialog::InitFiles()
{
    Guarded("InitFiles", unit_, [this] {
        // Only the selection and range columns can be edited, and no cell at all while the program
        // state has no column model.
        vsFilesSetOrder->setEditableCells([this](int, int col) {
            return State().objGridColumns && (col == ColumnOf(ColumnKey::Selection) || col == RangeCol());
        });
        modDocOps::SetUpDocumentGrid(*vsFilesSetOrder, ColumnModel(), rangeWidth_);
    });
}

void DocumentListDialog::FillGrid()
{
    Guarded("FillGrid", unit_, [this] {
        DataGrid &grid = *vsFilesSetOrder;
        const int name = ColumnOf(ColumnKey::Name), selection = ColumnOf(ColumnKey::Selection),
                  location = ColumnOf(ColumnKey::Location), size = ColumnOf(ColumnKey::Size),
                  type = ColumnOf(ColumnKey::Type), created = ColumnOf(ColumnKey::Created),
                  modified = ColumnOf(ColumnKey::Modified), pages = ColumnOf(ColumnKey::Pages), range = RangeCol();
        for (const clsColSetOrderGrid &record : colSelectedData) {
            // Rows are appended after any already in the grid, one per selected record.
            const int r = grid.Rows();
            grid.setRows(r + 1);
            grid.setTextMatrix(r, name, record.filename);
            grid.setCell(flexcpChecked, r, selection, GridCheck::Checked);
            grid.setTextMatrix(r, location, record.FileLocation);
            grid.setTextMatrix(r, size, record.FileSize);
            grid.setTextMatrix(r, type, record.FileType);
            grid.setTextMatrix(r, created, record.FileCreDate);
            grid.setTextMatrix(r, modified, record.FileModDate);
            grid.setTextMatrix(r, pages, QString::number(record.PageCount));
            // The range starts as "0", the same value AllPagesUnlessGiven puts in for an empty
            // range.
            grid.setTextMatrix(r, range, QStringLiteral("0"));
        }
        // Row 0 is left out here and by the loops below, which start at 1; the first row from 1 on
        // becomes current.
        if (grid.Rows() > 1)
            grid.setRow(1);
    });
}

// The range column is always the grid's last.
int DocumentListDialog::RangeCol() const { return vsFilesSetOrder->Cols() - 1; }

bool DocumentListDialog::IsChecked(int row, int selectionCol) const
{
    return vsFilesSetOrder->Cell(flexcpChecked, row, selectionCol).toInt() == GridCheck::Checked;
}

void DocumentListDialog::CopyRangeToCheckedRows(const QString &range)
{
    DataGrid &grid = *vsFilesSetOrder;
    const int selection = ColumnOf(ColumnKey::Selection), rangeCol = RangeCol();
    for (int r = 1; r < grid.Rows(); ++r)
        if (IsChecked(r, selection))
            grid.setTextMatrix(r, rangeCol, range);
}

void DocumentListDialog::OpenCurrentCellTo(int button)
{
    DataGrid &grid = *vsFilesSetOrder;
    const bool editableCell = grid.CellEditable(grid.Row(), grid.Col());
    // Mode 2 is set only for a press of button 1 on an editable cell; any other case sets 0.
    grid.setEditable(button == 1 && editableCell ? 2 : 0);
}

void DocumentListDialog::FlipSelectedChecks()
{
    DataGrid &grid = *vsFilesSetOrder;
    const GridSelection block = grid.GetSelection();
    // A block with a negative row flips nothing.
    if (block.row1 < 0 || block.row2 < 0)
        return;
    const int selection = ColumnOf(ColumnKey::Selection);
    // Each row flips on its own, so a block of mixed rows stays mixed, with every state reversed.
    for (int r = block.row1; r <= block.row2; ++r)
        grid.setCell(flexcpChecked, r, selection, IsChecked(r, selection) ? GridCheck::Unchecked : GridCheck::Checked);
}

// ---- names and folders --------------------------------------------------------------------------

void DocumentListDialog::DropFileNameCharacter(QLineEdit &box, int &KeyAscii)
{
    static const QString forbidden = QStringLiteral("|\\/*:?\"<>");
    // A key code of 0 or less passes untouched; a forbidden character sets KeyAscii to 0 and puts
    // the tip on the box.
    if (KeyAscii > 0 && forbidden.contains(QChar(static_cast<char16_t>(KeyAscii)))) {
        KeyAscii = 0;
        box.setToolTip(kFileNameTip);
    }
}

QString DocumentListDialog::ShowFolderSelectionDialog()
{
    QString result;
    Guarded("ShowFolderSelectionDialog", unit_, [&] {
        const std::optional<QString> folder =
            CommonDialog::BrowseForFolder({QStringLiteral("Set Folder"), txtOutputFolder->text()}, this);
        // A cancelled browse keeps the folder already typed, and a chosen one is passed through
        // TrimNull.
        result = folder ? modMasterLayout::TrimNull(*folder) : txtOutputFolder->text();
    });
    return result;
}

// ---- the run ------------------------------------------------------------------------------------

QGroupBox *DocumentListDialog::MakeProgressFrame()
{
    // The frame is parented to the dialog, and the bar and its layout to the frame, so all of them
    // go with the dialog.
    Frame3 = new QGroupBox(QStringLiteral("Proccessing"), this);
    ProgressBar1 = new QProgressBar(Frame3);
    // Not 0 to 0, which would show a busy bar before any run.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    (new QVBoxLayout(Frame3))->addWidget(ProgressBar1);
    return Frame3;
}

void DocumentListDialog::StartProgress(int steps)
{
    // A steps value of 0 gives the 0-to-0 range that Qt shows as a busy bar.
    ProgressBar1->setRange(0, steps);
    ProgressBar1->setValue(0);
}

bool DocumentListDialog::WhileRunning(const std::function<bool()> &run)
{
    // Restores running_ to its earlier value when run returns or throws, so a nested call leaves
    // it true.
    const QScopedValueRollback running(running_, true);
    // Reset for every run, so only a close during this run is seen.
    closedDuringRun_ = false;
    return run();
}

DocumentListDialog::RunControls::RunControls(QWidget &dialog, std::initializer_list<QPushButton *> buttons,
                                             Hourglass hourglass)
    : dialog_(dialog), buttons_(buttons)
{
    for (QPushButton *button : buttons_)
        button->setEnabled(false);
    // Everywhere sets an application-wide wait pointer through BusyPointer; otherwise only this
    // dialog shows one.
    if (hourglass == Hourglass::Everywhere)
        everywhere_.emplace();
    else
        dialog_.setCursor(Qt::WaitCursor);
}

DocumentListDialog::RunControls::~RunControls()
{
    for (QPushButton *button : buttons_)
        button->setEnabled(true);
    // An application-wide pointer is restored when everywhere_ itself is destroyed, after this
    // body runs.
    if (!everywhere_)
        dialog_.unsetCursor();
}

// Pushes one wait cursor onto Qt's override cursor stack, and the destructor pops the top one.
BusyPointer::BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyPointer::~BusyPointer() { QApplication::restoreOverrideCursor(); }

}  // namespace folvane
