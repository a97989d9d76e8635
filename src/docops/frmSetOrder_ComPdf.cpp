/*
 * Runs the dialog where the user orders the PDF documents of a combine run, gives each checked row
 * a page range and names the output file, then merges them through TiffPdfCommands. Rows are
 * reordered with Up and Down and checked with Space or the mouse. Ranges are either copied from
 * the range box to every checked row or typed into the Range column. On Combine the checked rows
 * are validated, copied in grid order into commands_.colOrderedData and merged while this dialog
 * receives progress; closing during a run detaches the dialog and cancels the run.
 */
#include "docops/frmSetOrder_ComPdf.h"

#include "app/ErrorLog.h"
#include "app/GridColumns.h"
#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/modGeneral.h"
#include "docops/modDocOps.h"
#include "platform/DataGrid.h"
#include "platform/KeyCodes.h"
#include "platform/MsgBox.h"
#include "platform/PageRange.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace folvane {

namespace {

constexpr int RangeWidthTwips = 750;

/// A whole number as a 32-bit value; a text that is no number, or too large, is an error.
std::int32_t ToLong(const QString &text)
{
    const std::optional<double> n = modGeneral::TextToNumber(text);
    Require(n.has_value(), ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
    // Halves round to the even neighbour, so "2.5" gives 2 and "3.5" gives 4. The limit check runs
    // on the rounded value, so a text past the 32-bit range fails with Overflow rather than
    // wrapping.
    const double whole = modGeneral::RoundHalfEven(*n);
    Require(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max(),
            ErrNo::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(whole);
}

// The checkbox state as the 1 or 0 that the settings store.
Byte StateOf(const QCheckBox *box) { return box->isChecked() ? 1 : 0; }

}  // namespace

// Controls are built before they are wired, because wireControls connects to the widgets that
// buildControls creates and installs filters on them.
frmSetOrder_ComPdf::frmSetOrder_ComPdf(QWidget *parent)
    : DocumentListDialog(Unit::frmSetOrder_ComPdf, RangeWidthTwips, parent)
{
    buildControls();
    wireControls();
}

frmSetOrder_ComPdf::~frmSetOrder_ComPdf() = default;

void frmSetOrder_ComPdf::buildControls()
{
    setWindowTitle(QStringLiteral("Set Order"));

    fraSetOrder = new QGroupBox(QStringLiteral("1 Files"), this);
    vsFilesSetOrder = new DataGrid(fraSetOrder);
    // Whole rows, so the order moves and Space always work on a block of rows.
    vsFilesSetOrder->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    cmdUp = new QPushButton(QStringLiteral("&Up"), fraSetOrder);
    cmdDown = new QPushButton(QStringLiteral("Do&wn"), fraSetOrder);
    Label3 = new QLabel(QStringLiteral("Combine by &range. The range format can be in the style 3,5,7-9,10 ( 0 "
                                       "means all pages from file)"),
                        fraSetOrder);
    Label3->setWordWrap(true);
    txtRange = new QLineEdit(fraSetOrder);
    Label3->setBuddy(txtRange);
    cmdAddRange = new QPushButton(QStringLiteral("A&dd"), fraSetOrder);

    auto *moves = new QVBoxLayout;
    moves->addWidget(cmdUp);
    moves->addWidget(cmdDown);
    moves->addStretch();
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(txtRange, 1);
    rangeRow->addWidget(cmdAddRange);
    auto *files = new QGridLayout(fraSetOrder);
    files->addWidget(vsFilesSetOrder, 0, 0);
    files->addLayout(moves, 0, 1);
    files->addWidget(Label3, 1, 0, 1, 2);
    files->addLayout(rangeRow, 2, 0, 1, 2);
    files->setRowStretch(0, 1);

    Frame1 = new QGroupBox(QStringLiteral("2 Output"), this);
    Label1 = new QLabel(QStringLiteral("File &name"), Frame1);
    txtmanualfilename = new QLineEdit(Frame1);
    Label1->setBuddy(txtmanualfilename);
    Label2 = new QLabel(QStringLiteral("Output &path"), Frame1);
    txtOutputFolder = new QLineEdit(Frame1);
    Label2->setBuddy(txtOutputFolder);
    cmdbrowse = new QPushButton(QStringLiteral("..."), Frame1);
    // Keeps the browse button just wider than its dots, so the stretched folder column keeps the
    // rest of the row.
    cmdbrowse->setMaximumWidth(cmdbrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    ChkOpenFileAftCombPDF = new QCheckBox(QStringLiteral("&Open merged file after combining"), Frame1);
    ChkDefaultPathCombPDF = new QCheckBox(QStringLiteral("Set default output &folder name "), Frame1);
    auto *output = new QGridLayout(Frame1);
    output->addWidget(Label1, 0, 0);
    output->addWidget(txtmanualfilename, 0, 1, 1, 2);
    output->addWidget(Label2, 1, 0);
    output->addWidget(txtOutputFolder, 1, 1);
    output->addWidget(cmdbrowse, 1, 2);
    output->addWidget(ChkOpenFileAftCombPDF, 2, 1, 1, 2);
    output->addWidget(ChkDefaultPathCombPDF, 3, 1, 1, 2);
    output->setColumnStretch(1, 1);

    MakeProgressFrame();

    Frame2 = new QGroupBox(this);
    cmdOk = new QPushButton(QStringLiteral("Co&mbine"), Frame2);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), Frame2);
    auto *commands = new QHBoxLayout(Frame2);
    commands->addStretch();
    commands->addWidget(cmdOk);
    commands->addWidget(cmdCancel);

    // Enter in a box must not press a button the user did not choose.
    modDocOps::UseNoDefaultButton(*this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraSetOrder, 1);
    layout->addWidget(Frame1);
    layout->addWidget(Frame3);
    layout->addWidget(Frame2);
    resize(680, 520);
}

void frmSetOrder_ComPdf::wireControls()
{
    connect(cmdUp, &QPushButton::clicked, this, [this] { cmdUp_Click(); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { cmdDown_Click(); });
    connect(cmdAddRange, &QPushButton::clicked, this, [this] { cmdAddRange_Click(); });
    connect(cmdbrowse, &QPushButton::clicked, this, [this] { cmdbrowse_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Both boxes send their key presses through eventFilter, which applies the character rules of
    // txtRange_KeyPress and txtmanualfilename_KeyPress.
    txtRange->installEventFilter(this);
    txtmanualfilename->installEventFilter(this);

    connect(vsFilesSetOrder, &DataGrid::MouseDown, this, [this](int button, int shift, float x, float y) {
        vsFilesSetOrder_MouseDown(static_cast<std::int16_t>(button), static_cast<std::int16_t>(shift), x, y);
    });
    // keyCode arrives by reference, so changing it here changes what the grid does with the key
    // after this handler.
    connect(vsFilesSetOrder, &DataGrid::KeyDown, this, [this](int &keyCode, int shift) {
        vsFilesSetOrder_KeyDown(static_cast<std::int16_t>(keyCode), static_cast<std::int16_t>(shift));
        // The handler has flipped the block; the table must not flip the current cell again.
        if (keyCode == 32)
            keyCode = 0;
    });
}

// ---- opening -----------------------------------------------------------------------------------

void frmSetOrder_ComPdf::Form_Load()
{
    // Set before the guarded body, so it stays set even when loading the files, the grid or the
    // options fails.
    loaded_ = true;
    Guarded("Form_Load", Unit::frmSetOrder_ComPdf, [this] {
        InitFiles();
        FillGrid();
        LoadRememberedOptions();
    });
}

// Pairs each remembered checkbox with the getter and setter of its setting. The default-path box
// also carries the folder setting, which the base class uses when loading and saving.
DocumentListDialog::RememberedOptions frmSetOrder_ComPdf::Remembered() const
{
    return {ChkDefaultPathCombPDF,
            {&Settings::IsDefaultPathCombPDF, &Settings::setIsDefaultPathCombPDF},
            {&Settings::DefaultPathCombPDF, &Settings::setDefaultPathCombPDF},
            ChkOpenFileAftCombPDF,
            {&Settings::IsOpenFileAftCombPDF, &Settings::setIsOpenFileAftCombPDF}};
}

// ---- range box ---------------------------------------------------------------------------------

void frmSetOrder_ComPdf::txtRange_KeyPress(std::int16_t &KeyAscii)
{
    // Keeps digits and Backspace, plus 44 (comma) and 45 (hyphen), the characters of a range like
    // 3,5,7-9. Any other typed character is set to 0, and filterKeyPress then drops it.
    if (!modDocOps::IsDigitOrBackspace(KeyAscii) && KeyAscii != 44 && KeyAscii != 45)
        KeyAscii = 0;
}

void frmSetOrder_ComPdf::cmdAddRange_Click()
{
    // A range that fails validation is not copied; it stays in the box while the message is shown.
    Guarded("cmdAddRange_Click", Unit::frmSetOrder_ComPdf, [this] {
        if (ValidateRange())
            CopyRangeToCheckedRows(txtRange->text());
    });
}

// Checks only items that contain a hyphen; plain page numbers pass here and are judged by the
// engine's parse in CellRangeFault. In "3,5,9-7" the item "9-7" yields the backwards fault. A part
// that is not a number raises ToLong's error instead of answering a fault.
std::optional<frmSetOrder_ComPdf::RangeFault> frmSetOrder_ComPdf::RangeTextFault(const QString &text)
{
    for (const QString &item : modGeneral::SplitList(text)) {
        if (!item.contains(QLatin1Char('-')))
            continue;
        const QStringList parts = item.split(QLatin1Char('-'));
        // "1-2-3" splits into three parts and is refused.
        if (parts.size() > 2)
            return RangeFault{QStringLiteral("Invalid output Range"), item, false};
        // Catches "-5" and "5-", whose split leaves an empty part.
        if (parts[0].isEmpty() || parts[1].isEmpty())
            return RangeFault{QStringLiteral("Invalid output range."), item, false};
        // Only this case sets backwards, which lets ValidateRange select the reversed item in the
        // box.
        if (ToLong(parts[0]) > ToLong(parts[1]))
            return RangeFault{QStringLiteral("Invalid output range."), item, true};
    }
    return std::nullopt;
}

bool frmSetOrder_ComPdf::ValidateRange()
{
    bool result = false;
    Guarded("ValidateRange", Unit::frmSetOrder_ComPdf, [&] {
        const QString text = txtRange->text();
        const std::optional<RangeFault> fault = RangeTextFault(text);
        if (fault) {
            MsgBox(fault->message, MsgButtons::OK, MsgIcon::Information, QString(), this);
            txtRange->setFocus();
            // The first place the item's text stands, which may lie inside a longer item.
            if (fault->backwards)
                txtRange->setSelection(static_cast<int>(text.indexOf(fault->item)), static_cast<int>(fault->item.size()));
            return;
        }
        result = true;
    });
    return result;
}

// Answers a message for a range cell the merge could not use, or nothing when the cell is usable.
// The text must pass RangeTextFault and then the engine's parse. When the row's page count is a
// number of 1 or more, the range must also fit within that count.
std::optional<QString> frmSetOrder_ComPdf::CellRangeFault(const QString &text, const QString &pagesText)
{
    // A number too long for the box's own reading is past any document's end all the same.
    std::optional<RangeFault> fault;
    // ToLong's errors from a non-number or an overflowing part become the plain range message
    // instead of escaping to the guard.
    try {
        fault = RangeTextFault(text);
    } catch (const AppError &) {
        return QStringLiteral("Invalid output range.");
    }
    if (fault)
        return fault->message;
    // An empty cell means all pages, which the engine reads as "0". Commas become the engine's
    // semicolons, so "3,5,7-9" is parsed as "3;5;7-9".
    const QString engineText = text.isEmpty() ? QStringLiteral("0") : QString(text).replace(QLatin1Char(','), QLatin1Char(';'));
    const Expected<PdfEngine::PageRange> range = PdfEngine::PageRange::Parse(engineText);
    if (!range)
        return QStringLiteral("Invalid output range.");
    // A row whose count is unknown ("Secured or Corrupted") is left to the engine, which knows it.
    bool counted = false;
    const qlonglong pages = pagesText.trimmed().toLongLong(&counted);
    // With a count of 12 pages, "10-14" fails here. A count that is no number, or is below 1,
    // skips this check.
    if (counted && pages >= 1 && !range->FitsIn(pages).ok)
        return QStringLiteral("Invalid output range.");
    return std::nullopt;
}

bool frmSetOrder_ComPdf::ValidateRowRanges()
{
    bool result = false;
    Guarded("ValidateRowRanges", Unit::frmSetOrder_ComPdf, [&] {
        DataGrid &grid = *vsFilesSetOrder;
        const int selection = ColumnOf(ColumnKey::Selection), pages = ColumnOf(ColumnKey::Pages), range = RangeCol();
        // Stops at the first checked row whose range fails, so each attempt shows at most one
        // message.
        for (int r = 1; r < grid.Rows(); ++r) {
            if (!IsChecked(r, selection))
                continue;
            const std::optional<QString> fault = CellRangeFault(grid.TextMatrix(r, range), grid.TextMatrix(r, pages));
            if (!fault)
                continue;
            MsgBox(*fault, MsgButtons::OK, MsgIcon::Information, QString(), this);
            // Selects the failing Range cell and brings it into view, so the user can correct it
            // in place.
            grid.Select(r, range, r, range);
            grid.view()->scrollTo(grid.view()->currentIndex());
            grid.view()->setFocus();
            return;
        }
        result = true;
    });
    return result;
}

// ---- output name and folder --------------------------------------------------------------------

void frmSetOrder_ComPdf::txtmanualfilename_KeyPress(std::int16_t &KeyAscii)
{
    // Widened to int for DropFileNameCharacter and narrowed back, so filterKeyPress reads that
    // call's result through KeyAscii.
    int code = KeyAscii;
    DropFileNameCharacter(*txtmanualfilename, code);
    KeyAscii = static_cast<std::int16_t>(code);
}

void frmSetOrder_ComPdf::cmdbrowse_Click() { txtOutputFolder->setText(ShowFolderSelectionDialog()); }

QString frmSetOrder_ComPdf::OutputPath() const
{
    QString name = txtmanualfilename->text();
    // Only the last extension is cut: "notes.txt" gives "notes.pdf", "report.v2.pdf" stays
    // "report.v2.pdf" and "merged" gives "merged.pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return modGeneral::ValidateDir(txtOutputFolder->text()) + name + QStringLiteral(".pdf");
}

bool frmSetOrder_ComPdf::ValidateInput()
{
    bool result = false;
    Guarded("ValidateInput", Unit::frmSetOrder_ComPdf, [&] {
        auto tell = [this](const QString &message) {
            MsgBox(message, MsgButtons::OK, MsgIcon::Information, QString(), this);
        };
        // The checks run in this order and stop at the first one that fails or asks the user.
        if (txtmanualfilename->text().isEmpty()) {
            tell(QStringLiteral("Please provide valid file name."));
            return;
        }
        const QString folder = txtOutputFolder->text();
        const QString path = OutputPath();
        // An empty folder box names no folder at all: the path would point at the file-system root.
        if (!folder.isEmpty() && modGeneral::IsFileExist(path)) {
            // When the file exists, the user's answer alone decides. Yes accepts without the
            // folder checks below, and No leaves the dialog open.
            result = MsgBox(path + QStringLiteral(" Already exists. Do you Wants to Replace it?"), MsgButtons::YesNo,
                            MsgIcon::None, ProgramTitle(), this)
                     == MsgResult::Yes;
            return;
        }
        if (folder.isEmpty()) {
            tell(QStringLiteral("Invalid Output Folder Path"));
            return;
        }
        if (!modGeneral::IsFolderExist(folder)) {
            tell(QStringLiteral("Please enter Valid folder Name"));
            return;
        }
        result = true;
    });
    return result;
}

// ---- order moves and grid input ----------------------------------------------------------------

void frmSetOrder_ComPdf::cmdUp_Click()
{
    Guarded("cmdUp_Click", Unit::frmSetOrder_ComPdf, [this] {
        DataGrid &grid = *vsFilesSetOrder;
        const GridSelection block = grid.GetSelection();
        // A block that starts at row 1, or a selection below it, has no row above to pass.
        if (block.row1 <= 1)
            return;
        // Rows move top-down, each into the place just above it. A block 3..4 ends at 2..3, and
        // the former row 2 drops to 4.
        for (int r = block.row1; r <= block.row2; ++r)
            grid.setRowPosition(r, r - 1);
        // The selection follows the moved block, so repeated clicks keep moving the same rows.
        grid.Select(block.row1 - 1, block.col1, block.row2 - 1, block.col2);
    });
}

void frmSetOrder_ComPdf::cmdDown_Click()
{
    Guarded("cmdDown_Click", Unit::frmSetOrder_ComPdf, [this] {
        DataGrid &grid = *vsFilesSetOrder;
        const GridSelection block = grid.GetSelection();
        // Nothing moves when the block already ends at the last row or the selection starts above
        // row 1.
        if (block.row1 < 1 || block.row2 >= grid.Rows() - 1)
            return;
        // Rows move bottom-up, so each row takes a place its block has already left. For a block
        // 3..4, row 4 goes to 5 and then row 3 goes to 4, so the former row 5 rises to 3.
        for (int r = block.row2; r >= block.row1; --r)
            grid.setRowPosition(r, r + 1);
        grid.Select(block.row1 + 1, block.col1, block.row2 + 1, block.col2);
    });
}

void frmSetOrder_ComPdf::vsFilesSetOrder_MouseDown(std::int16_t Button, std::int16_t, float, float)
{
    // OpenCurrentCellTo decides by the mouse button alone; the shift state and the position are
    // not used.
    Guarded("vsFilesSetOrder_MouseDown", Unit::frmSetOrder_ComPdf, [&] { OpenCurrentCellTo(Button); });
}

void frmSetOrder_ComPdf::vsFilesSetOrder_KeyDown(std::int16_t KeyCode, std::int16_t)
{
    Guarded("vsFilesSetOrder_KeyDown", Unit::frmSetOrder_ComPdf, [&] {
        // 32 is Space, which flips the checks of the whole selected block; wireControls then
        // zeroes the key.
        if (KeyCode == 32)
            FlipSelectedChecks();
    });
}

// ---- the run -----------------------------------------------------------------------------------

void frmSetOrder_ComPdf::SetProgressValue(std::int32_t value) { ProgressBar1->setValue(value); }

void frmSetOrder_ComPdf::cmdOk_Click()
{
    Guarded("cmdOk_Click", Unit::frmSetOrder_ComPdf, [this] {
        DataGrid &grid = *vsFilesSetOrder;
        const int selection = ColumnOf(ColumnKey::Selection);
        bool anyChecked = false;
        // Stops at the first checked row; with none checked there is nothing to combine.
        for (int r = 1; r < grid.Rows() && !anyChecked; ++r)
            anyChecked = IsChecked(r, selection);
        if (!anyChecked) {
            MsgBox(QStringLiteral("Please select files."), MsgButtons::OK, MsgIcon::Information, QString(), this);
            return;
        }
        // A range the document cannot give would fail the run after the dialog had closed, and the
        // order, ranges and name set here would be lost with it.
        if (!ValidateRowRanges() || !ValidateInput())
            return;
        {
            // RunControls holds cmdOk, cmdUp and cmdDown, with an hourglass over the dialog, for
            // the lifetime of this block. The block ends before accept(), so RunControls is gone
            // by the time the dialog closes.
            const RunControls controls(*this, {cmdOk, cmdUp, cmdDown}, RunControls::Hourglass::OverDialog);
            const int pages = ColumnOf(ColumnKey::Pages), range = RangeCol();
            // Each run hands over exactly the rows checked now, not those of an earlier attempt.
            commands_.colOrderedData.clear();
            for (int r = 1; r < grid.Rows(); ++r) {
                if (!IsChecked(r, selection))
                    continue;
                clsColSetOrderGrid record = modDocOps::RecordOfRow(grid, r);
                // PageCount comes from the Pages column, rounded as ToLong rounds.
                record.PageCount = ToLong(grid.TextMatrix(r, pages));
                // Stored in the engine's separator form, as CellRangeFault checked it. An empty
                // cell stays empty, which the combine takes as all pages.
                record.Range = grid.TextMatrix(r, range).replace(QLatin1Char(','), QLatin1Char(';'));
                commands_.colOrderedData.push_back(record);
            }
            const QString path = OutputPath();
            commands_.FileNameToSave = path;
            // The progress bar's maximum is the number of records, one step for each document the
            // combine passes.
            StartProgress(static_cast<int>(commands_.colOrderedData.size()));

            // The dialog is the progress receiver only while CombineOrderPdf runs, and it is
            // detached again before WhileRunning returns.
            const bool combined = WhileRunning([this] {
                commands_.SetProgress(this);
                const bool written = commands_.CombineOrderPdf();
                commands_.SetProgress(nullptr);
                return written;
            });
            // Closed during the run: the run has stopped without output and the close has already
            // written the remembered options; nothing is left to report.
            if (ClosedDuringRun())
                return;

            Settings &settings = Store();
            if (combined) {
                MsgBox(QStringLiteral("Successfully combined pdf files."), MsgButtons::OK, MsgIcon::Information,
                       QString(), this);
                // The open-after choice is remembered only after a success; the folder choice
                // below is remembered either way.
                settings.setIsOpenFileAftCombPDF(StateOf(ChkOpenFileAftCombPDF));
                if (ChkOpenFileAftCombPDF->isChecked() && modGeneral::IsFileExist(path))
                    modGeneral::ExecuteFile(QStringLiteral("Open"), path, QString(), QString(), 1);
            } else {
                MsgBox(QStringLiteral("Error: in combining files"), MsgButtons::OK, MsgIcon::Information, QString(),
                       this);
            }
            settings.setIsDefaultPathCombPDF(StateOf(ChkDefaultPathCombPDF));
            // An unchecked default box clears the remembered folder instead of keeping an earlier
            // one.
            settings.setDefaultPathCombPDF(ChkDefaultPathCombPDF->isChecked() ? txtOutputFolder->text() : QString());
        }
        // The dialog closes after a success and after a failure alike, once the result has been
        // shown.
        accept();
    });
}

void frmSetOrder_ComPdf::cmdCancel_Click() { reject(); }

void frmSetOrder_ComPdf::Form_Unload()
{
    if (Running()) {
        // The run looks for its receiver after every document and stops there; this dialog stays
        // alive until the run has returned to cmdOk_Click.
        commands_.SetProgress(nullptr);
        commands_.CancelRun();
    }
    // Runs on every close, including a close that cancelled a run above.
    Guarded("Form_Unload", Unit::frmSetOrder_ComPdf, [this] { SaveRememberedOptions(); });
}

// ---- typed characters --------------------------------------------------------------------------

bool frmSetOrder_ComPdf::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the two filtered boxes are handled here; every other event goes to the
    // base class.
    if (event->type() == QEvent::KeyPress && (watched == txtRange || watched == txtmanualfilename))
        return filterKeyPress(static_cast<QLineEdit *>(watched), event);
    return QDialog::eventFilter(watched, event);
}

bool frmSetOrder_ComPdf::filterKeyPress(QLineEdit *box, QEvent *event)
{
    // Keys that type no character, such as the arrows, pass through unfiltered.
    const std::optional<int> typed = KeyCodes::TypedCharacter(*static_cast<QKeyEvent *>(event));
    if (!typed)
        return false;
    auto code = static_cast<std::int16_t>(*typed);
    if (box == txtRange)
        txtRange_KeyPress(code);
    else
        txtmanualfilename_KeyPress(code);
    // True swallows the key when the handler zeroed its code; otherwise the box receives the key
    // unchanged.
    return code == 0;
}

}  // namespace folvane
