/*
 * Tests program start-up. Main builds a per-user storage folder under XDG_DATA_HOME, probes it for
 * write access, loads or writes the settings, applies saved column widths and the command line,
 * and opens the main window through the factory it is given. StartupTest points XDG_DATA_HOME and
 * HOME at a temporary folder, resets the shared ProgramState around each test and closes any main
 * window left open, while ModalWatcher records the modal boxes start-up shows. Other tests cover
 * folder modes, damaged or oversized settings, storage folders another user could write in, and
 * the write probe's handling of special files. ProgramTest runs the built executable in child
 * processes.
 */
#include "app/modMasterLayout.h"

#include "app/ErrorLog.h"
#include "app/FrmVistaErrDlg.h"
#include "app/GridColumns.h"
#include "app/ProgramState.h"
#include "app/Settings.h"
#include "app/frmProgressDialog.h"
#include "platform/DataGrid.h"
#include "platform/PageCounters.h"
#include "platform/PropertyBag.h"
#include "platform/FolderTree.h"
#include "search/MainWindowFactory.h"
#include "search/frmMain.h"
#include "support/SmallDisk.h"
#include "support/SpecialFiles.h"
#include "support/TestEnv.h"
#include "support/Unprivileged.h"
#include "support/WithinLimits.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace folvane;
using namespace folvane::modMasterLayout;

namespace {


/// Watches the modal windows that start-up opens: records each one and closes the access-rights
/// window with its button, as a user would. The first-run box closes itself.
class ModalWatcher {
public:
    // One record per modal window seen; label stays empty for classes whose label the watcher does
    // not know.
    struct Seen {
        QString className;
        QString title;
        QString label;
    };
    // Polls every 2 ms. Start-up's modal boxes run their own event loop, so the timer keeps firing
    // while a box is open and can close it.
    ModalWatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            // last_ keeps a window that stays open across several ticks from being recorded or
            // clicked more than once.
            if (!w || w == last_)
                return;
            last_ = w;
            if (auto *vista = qobject_cast<FrmVistaErrDlg *>(w)) {
                seen_.push_back({"FrmVistaErrDlg", w->windowTitle(), vista->Label1->text()});
                // Clicking the button ends the box's modal loop, so Main continues as it would for
                // a user.
                vista->OKButton->click();
            } else if (auto *box = qobject_cast<frmProgressDialog *>(w)) {
                seen_.push_back({"frmProgressDialog", w->windowTitle(), box->Label1->text()});
            } else {
                seen_.push_back({w->metaObject()->className(), w->windowTitle(), {}});
            }
        });
        timer_.start(2);
    }
    const std::vector<Seen> &seen() const { return seen_; }

private:
    QTimer timer_;
    QWidget *last_ = nullptr;
    std::vector<Seen> seen_;
};

// Returns the first visible QMainWindow among the top-level widgets; a hidden one does not count,
// and nullptr means start-up opened none.
QMainWindow *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMainWindow *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// The widths the grid keeps when saved widths are not applied; the default settings differ from
// them only in the last two columns, 2000 instead of 1400.
const QList<float> kBuiltInWidths{1800, 250, 700, 1800, 1000, 1400, 1400, 1400};

class StartupTest : public ::testing::Test {
protected:
    // The start folder defaults to the home folder, which the main window then searches: keep it small.
    StartupTest() : dataHome("XDG_DATA_HOME", data.path()), home("HOME", data.createFolder("home")) {}

    void SetUp() override
    {
        // Main overwrites the two storage fields and ResetState does not touch them, so they are
        // saved here and restored in TearDown.
        savedPath = State().StorageFolderPath;
        savedFolder = State().StorageFolder;
        ResetState();
    }
    void TearDown() override
    {
        // Windows are closed first, then the state is cleared, then the two saved storage fields
        // are put back.
        CloseMainWindows();
        ResetState();
        State().StorageFolderPath = savedPath;
        State().StorageFolder = savedFolder;
    }
    static void CloseMainWindows()
    {
        // Deleting a window deletes its own top-level children (menus, floating panes) with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget> &w : windows)
            if (w && qobject_cast<QMainWindow *>(w.data()))
                delete w.data();
    }
    // Clears the ProgramState members Main fills in, so each Main call starts as in a new process;
    // only the first filter pattern is reset.
    static void ResetState()
    {
        ProgramState &st = State();
        st.objSettings.reset();
        st.objGridColumns.reset();
        st.PdfCounter.reset();
        st.TiffCounter.reset();
        st.CmdLineFolder.clear();
        st.CmdLineFiles.clear();
        st.ColumnWidths.clear();
        st.FilterPatterns[0].clear();
        st.StorageNotPrivate.clear();
    }

    // The folder Main is expected to derive from XDG_DATA_HOME; several tests compare against it.
    QString Storage() const { return data.path() + "/Quorrel Technologies/Folvane 1.1"; }
    QString SettingsFile() const { return Storage() + "/Settings/settings.ini"; }
    /// A settings file as an earlier run left it: the defaults with some changes.
    void SaveEarlierRun(const std::function<void(Settings &)> &change)
    {
        QDir().mkpath(Storage());
        // Set so that the Settings object below writes its file under this test's storage folder.
        State().StorageFolderPath = Storage();
        Settings earlier;
        earlier.LoadDefaultSettings();
        // The Settings setters persist each change themselves, as the umask test's saved export
        // location shows, so no separate save follows.
        change(earlier);
    }
    // Widths in column order, read from the column model Main builds.
    static QList<float> Widths()
    {
        QList<float> widths;
        for (const GridColumns::Ptr &c : *State().objGridColumns)
            widths << c->ColumnWidth;
        return widths;
    }
    /// The write check failed: the access-rights window was all start-up showed, and it ended there
    /// without a main window and without having written settings.
    void ExpectTheAccessRightsWindowAndNothingElse(const ModalWatcher &watcher, bool shown)
    {
        // shown is Main's return value, which must be false when start-up stops at this window.
        EXPECT_FALSE(shown);
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].className, "FrmVistaErrDlg");
        EXPECT_EQ(watcher.seen()[0].title, "Folvane 1.1");
        EXPECT_EQ(watcher.seen()[0].label, "Needed Admin Permission :Cann't run without adminstrator rights in Vista\"");
        EXPECT_EQ(MainWindow(), nullptr);
        EXPECT_FALSE(State().objSettings);
        EXPECT_FALSE(QFile::exists(SettingsFile()));
    }

    test::TempDir data;
    test::ScopedEnv dataHome;
    test::ScopedEnv home;
    QString savedPath, savedFolder;
};

TEST_F(StartupTest, FirstRunShowsTheBoxWritesTheDefaultsAndOpensTheMainWindow)
{
    ModalWatcher watcher;
    test::ScriptedMsgBox boxes;
    // No arguments, with the production window factory, as an ordinary first start.
    ASSERT_TRUE(Main({}, CreateMainWindow));

    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].className, "frmProgressDialog");
    EXPECT_EQ(watcher.seen()[0].title, "Folvane 1.1");
    // The first-run box is a frmProgressDialog, not a message box, so no message box appears.
    EXPECT_TRUE(boxes.calls().empty());

    const ProgramState &st = State();
    EXPECT_EQ(st.StorageFolderPath, Storage());
    // StorageFolder is the same path with a trailing slash, ready for names to be appended.
    EXPECT_EQ(st.StorageFolder, Storage() + "/");
    EXPECT_TRUE(st.CmdLineFolder.isEmpty());
    EXPECT_TRUE(st.CmdLineFiles.isEmpty());
    Settings written;
    ASSERT_TRUE(written.LoadSettings());
    EXPECT_EQ(written.StartupFolder(), QDir::homePath());
    // The settings in memory match what was written to disk.
    EXPECT_EQ(st.objSettings->LastGridColWidth(), written.LastGridColWidth());
    // The default width list has eight pieces, so it replaces the built-in widths.
    EXPECT_EQ(Widths(), (QList<float>{1800, 250, 700, 1800, 1000, 1400, 2000, 2000}));
    EXPECT_EQ(st.ColumnWidths.size(), 8);
    EXPECT_EQ(st.FilterPatterns[0], "*.pdf");
    EXPECT_TRUE(st.PdfCounter);
    EXPECT_TRUE(st.TiffCounter);
    ASSERT_NE(MainWindow(), nullptr);
    EXPECT_EQ(MainWindow()->windowTitle(), "Folvane 1.1");
    // Start-up wrote only the settings: the probe file is gone and nothing was logged.
    const QStringList entries = QDir(Storage()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{"Settings"});
}

TEST_F(StartupTest, WithSettingsTheyAreLoadedWithoutTheFirstRunBox)
{
    const QString docs = data.createFolder("docs");
    SaveEarlierRun([&](Settings &s) {
        s.setStartupFolder(docs);
        // Exactly eight pieces, so they replace every built-in width.
        s.setLastGridColWidth("10,20,30,40,50,60,70,80");
    });
    ModalWatcher watcher;
    ASSERT_TRUE(Main({}, CreateMainWindow));
    // A readable settings file means no first-run box.
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(State().objSettings->StartupFolder(), docs);
    EXPECT_EQ(Widths(), (QList<float>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(StartupTest, DamagedSettingsAreLoggedKeptAsideAndReplacedByTheDefaults)
{
    // The explicit length keeps the embedded NUL bytes, which a plain C string would cut off.
    const QByteArray damaged("\x11\x20\x01\x00\xff\xff\xff\x7f\x00\x00\x00\x00 damaged", 20);
    data.createFile("Quorrel Technologies/Folvane 1.1/Settings/settings.ini", damaged);

    ModalWatcher watcher;
    ASSERT_TRUE(Main({}, CreateMainWindow));
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].className, "frmProgressDialog");
    Settings written;
    ASSERT_TRUE(written.LoadSettings());
    // A damaged file is replaced by the defaults, which show every column.
    EXPECT_EQ(written.ColumnVisibility(), "1,1,1,1,1,1,1,1");
    const QStringList lines = test::ErrorLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("in procedure LoadSettings at Line No. "));
    // The damaged file is kept byte for byte beside the new one under a .bad suffix.
    EXPECT_EQ(test::FileBytes(SettingsFile() + ".bad"), damaged);
    EXPECT_NE(MainWindow(), nullptr);
}

/// Sets the process's umask while it lives.
class UmaskFor {
public:
    // umask returns the previous mask, which the destructor puts back, so only code run while this
    // object lives sees the new mask.
    explicit UmaskFor(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskFor() { ::umask(saved_); }

private:
    mode_t saved_;
};

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    // Keeps the permission and special bits only; a path stat cannot reach gives 0, so a missing
    // folder fails the 0700 check.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(StartupTest, WhateverTheUmaskTheStorageIsTheUsersAlone)
{
    // 000: everyone could write in the folders and read the passwords; 022: everyone could read
    // them; 0277: the user could write nothing.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        // Each mask starts from no storage at all, so Main creates every folder and file under
        // that mask.
        CloseMainWindows();
        ResetState();
        QDir(data.filePath("Quorrel Technologies")).removeRecursively();
        test::ScriptedMsgBox boxes;
        {
            const UmaskFor umask(mask);
            ASSERT_TRUE(Main({}, CreateMainWindow));
            // Creates Errors.Log while the mask is in force.
            LogError("a line");
            // A settings write after start-up, which must still succeed under 0277.
            State().objSettings->setExportLocation("/saved again");
        }
        EXPECT_TRUE(boxes.calls().empty()) << boxes.texts().join(' ').toStdString();
        for (const QString &folder : {data.filePath("Quorrel Technologies"), Storage(), Storage() + "/Settings"})
            EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
        EXPECT_EQ(ModeOf(SettingsFile()), 0600u);
        EXPECT_EQ(ModeOf(Storage() + "/Errors.Log"), 0600u);
        Settings saved;
        ASSERT_TRUE(saved.LoadSettings());
        EXPECT_EQ(saved.ExportLocation(), "/saved again");
    }
}

TEST_F(StartupTest, AStorageFolderSomeoneElseCouldWriteInIsNeitherReadNorWritten)
{
    // The user's files that another user's links lead to, and a folder of the user's.
    const QString victims = data.createFolder("victims");
    const QString victim = data.createFile("victims/victim.txt", "precious");
    const QString victimFolder = data.createFolder("victims/folder");
    data.createFile("victims/folder/Errors.Log", "precious");
    data.createFile("victims/folder/Settings/settings.ini", "precious");
    // The other user may get in, as into a home folder.
    ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), 0755), 0);
    const QString company = data.filePath("Quorrel Technologies");

    // Removes whatever stands at the name, then plants the link; PlantLink returns an error text,
    // empty on success.
    const auto plant = [](const QString &target, const QString &link) {
        QFile::remove(link);
        const QString planted = test::PlantLink(target, link);
        ASSERT_TRUE(planted.isEmpty()) << planted.toStdString();
    };
    struct Case {
        const char *what;
        std::function<void()> make; // after an earlier run's settings are saved
        const char *named;          // what the message says is wrong
    };
    std::vector<Case> cases{
        {"a folder an earlier run made under umask 000",
         [&] {
             // Every level of the storage path is made writable by everyone, and both of the
             // program's files become links to the victim file.
             for (const QString &f : {company, Storage(), Storage() + "/Settings"})
                 ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0777), 0);
             plant(victim, Storage() + "/Errors.Log");
             plant(victim, SettingsFile());
         },
         "may be written by others than its owner (mode 0777)"},
        {"a folder its group may write in",
         [&] {
             // Opened to everyone while the link is planted, since the helper may plant as another
             // user, then narrowed to 0770 so only the group write bit remains.
             ASSERT_EQ(::chmod(QFile::encodeName(Storage()).constData(), 0777), 0);
             plant(victim, Storage() + "/Errors.Log");
             ASSERT_EQ(::chmod(QFile::encodeName(Storage()).constData(), 0770), 0);
         },
         "may be written by others than its owner (mode 0770)"},
        {"the storage folder swapped for a link to a folder of the user's",
         [&] {
             // The real storage folder is removed, and its name inside a folder anyone may write
             // becomes a link to the user's own folder.
             QDir(Storage()).removeRecursively();
             ASSERT_EQ(::chmod(QFile::encodeName(company).constData(), 0777), 0);
             plant(victimFolder, Storage());
         },
         // Not root, the test plants the link itself, and only the folder that holds it tells.
         ::geteuid() == 0 ? "Folvane 1.1 belongs to another user (uid 65534)" : "(mode 0777)"},
    };
    if (::geteuid() == 0) { // only root can give a folder away
        cases.push_back({"a folder of another user's",
                         [&] {
                             ASSERT_EQ(::chown(QFile::encodeName(Storage()).constData(), test::kUnprivilegedId,
                                               test::kUnprivilegedId),
                                       0);
                             plant(victim, Storage() + "/Errors.Log");
                         },
                         "belongs to another user (uid 65534)"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CloseMainWindows();
        ResetState();
        QDir(company).removeRecursively();
        // A password is saved, so the test can see that the unsafe settings file was not read.
        SaveEarlierRun([](Settings &s) { s.setPrefeOwnerPassword("secret"); });
        c.make();
        // Snapshots of everything a write could change, compared after Main.
        const QStringList entries = test::FolderEntries(Storage());
        const QStringList settingsEntries = test::FolderEntries(Storage() + "/Settings");
        const test::NameState log = test::StateOf(Storage() + "/Errors.Log");
        const test::NameState file = test::StateOf(SettingsFile());
        const mode_t victimMode = ModeOf(victim);

        test::ScriptedMsgBox boxes;
        ModalWatcher watcher;
        ASSERT_TRUE(Main({}, CreateMainWindow));
        // The run goes on with the defaults in memory; its writes and log lines go nowhere.
        Settings &s = *State().objSettings;
        // The saved password is absent: the defaults were loaded instead of the file.
        EXPECT_EQ(s.PrefeOwnerPassword(), "");
        s.setExportLocation("/in memory");
        EXPECT_EQ(s.ExportLocation(), "/in memory");
        // The log line must not reach any file, through a link or otherwise.
        LogError("a line");

        EXPECT_EQ(test::FileBytes(victim), "precious");
        EXPECT_EQ(ModeOf(victim), victimMode);
        EXPECT_EQ(test::FileBytes(victimFolder + "/Errors.Log"), "precious");
        EXPECT_EQ(test::FileBytes(victimFolder + "/Settings/settings.ini"), "precious");
        EXPECT_EQ(test::FolderEntries(victimFolder), (QStringList{"Errors.Log", "Settings"}));
        EXPECT_EQ(test::FolderEntries(Storage()), entries);
        EXPECT_EQ(test::FolderEntries(Storage() + "/Settings"), settingsEntries);
        EXPECT_EQ(test::StateOf(Storage() + "/Errors.Log"), log);
        EXPECT_EQ(test::StateOf(SettingsFile()), file);
        EXPECT_NE(MainWindow(), nullptr);
        // Exactly one box, naming the problem and saying that settings stay in memory.
        ASSERT_EQ(boxes.calls().size(), 1u) << boxes.texts().join("\n---\n").toStdString();
        EXPECT_TRUE(boxes.calls()[0].text.contains(c.named)) << boxes.calls()[0].text.toStdString();
        EXPECT_TRUE(boxes.calls()[0].text.contains("kept in memory only")) << boxes.calls()[0].text.toStdString();
        EXPECT_EQ(boxes.calls()[0].icon, MsgIcon::Information);
    }
    // Removed by hand, since some cases left links and modes in place.
    QDir(company).removeRecursively();
    QDir(victims).removeRecursively();
}

TEST_F(StartupTest, AStartFolderOf15MBIsABadValueThatCostsLittle)
{
    // Taken whole, such a value once cost hundreds of MB (over 330 here) at every start. Refused, the
    // start takes about 60 MB, under AddressSanitizer about 170.
    if (test::RanWithinLimits({.seconds = 20, .bytes = 256LL << 20}))
        return;
    // The file is written in pieces, so that the test's own memory stays out of what is measured:
    // an earlier run's file with a short value, which then grows to 15 MB.
    constexpr std::uint32_t kSize = 15u << 20;
    // A short marker value, so that its record can be found in the saved file.
    SaveEarlierRun([](Settings &s) { s.setStartupFolder("@@"); });
    const QByteArray saved = test::FileBytes(SettingsFile());
    const QByteArray value("StartupFolder\x08\x02\x00\x00\x00@@", 20); // name, string type, length, text
    const qsizetype at = saved.indexOf(value);
    // The value must lie past the first 12 bytes, which the size fields below belong to.
    ASSERT_GT(at, 12);
    const auto le32 = [](std::uint32_t v) {
        const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    // The code treats bytes 4 to 7 as a little-endian count of every byte after the twelfth.
    const std::uint32_t block = std::uint32_t(saved.size() - 12);
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The count grows by kSize minus the 2 bytes of the old marker text. The copy runs to at + 14,
    // just past the name and type byte, and the length that follows is replaced by kSize.
    file.write(saved.left(4) + le32(block - 2 + kSize) + saved.mid(8, at + 14 - 8) + le32(kSize));
    const QByteArray piece(1 << 20, 'a');
    // 15 pieces of 1 MiB, so exactly kSize bytes of text are written.
    for (std::uint32_t written = 0; written < kSize; written += piece.size())
        file.write(piece);
    // Everything after the old 20-byte record follows unchanged.
    file.write(saved.mid(at + value.size()));
    file.close();
    const qint64 size = file.size();
    // Traced: 4 + 4 + (at + 6) + 4 + kSize + (saved.size() - at - 20) equals saved.size() - 2 +
    // kSize.
    ASSERT_EQ(size, saved.size() - 2 + kSize);

    ModalWatcher watcher;
    ASSERT_TRUE(Main({}, CreateMainWindow));
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].className, "frmProgressDialog");
    // The oversized value is refused, and the default start folder, the home folder, is used.
    EXPECT_EQ(State().objSettings->StartupFolder(), QDir::homePath());
    // The whole oversized file is kept aside under the .bad suffix.
    EXPECT_EQ(QFileInfo(SettingsFile() + ".bad").size(), size);
    const QStringList lines = test::ErrorLogLines();
    ASSERT_EQ(lines.size(), 1);
    // The log line names the setting but stays short, so it does not quote the 15 MB value.
    EXPECT_TRUE(lines[0].contains("(StartupFolder)")) << lines[0].left(300).toStdString();
    EXPECT_LT(lines[0].size(), 500);
    EXPECT_NE(MainWindow(), nullptr);
}

TEST_F(StartupTest, SavedWidthsApplyByPositionOnlyWhenEveryColumnHasOne)
{
    struct Case {
        const char *widths;
        QList<float> expected;
        int logLines;
    } cases[] = {
        {"1,2,3,4,5,6,7", kBuiltInWidths, 0},
        {"1,2,3,4,5,6,7,8,9", kBuiltInWidths, 0},
        {"", kBuiltInWidths, 0},
        {" 1.5 ,2,3,4,5,6,7,8", {1.5, 2, 3, 4, 5, 6, 7, 8}, 0},
        // A piece that is not a number keeps its built-in width; start-up goes on.
        {"1,2,abc,4,5,,7,8", {1, 2, 700, 4, 5, 1400, 7, 8}, 2},
        // As in the column model: a negative piece, or one no column can be as wide as, keeps it too.
        {"1800,-1,700,1e30,1000,32768,2000,2000", {1800, 250, 700, 1800, 1000, 1400, 2000, 2000}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.widths);
        CloseMainWindows();
        ResetState();
        // Each case starts from a fresh settings file.
        QDir(Storage()).removeRecursively();
        SaveEarlierRun([&](Settings &s) { s.setLastGridColWidth(c.widths); });
        ASSERT_TRUE(Main({}, CreateMainWindow));
        EXPECT_EQ(Widths(), c.expected);
        const QStringList lines = test::ErrorLogLines();
        ASSERT_EQ(lines.size(), c.logLines);
        for (const QString &line : lines) {
            // Each piece that is not a number gives one line of this shape, so the case with "abc"
            // and an empty piece expects two.
            EXPECT_TRUE(line.startsWith("Error 13 (Type mismatch) in procedure Main at Line No. "));
            EXPECT_TRUE(line.contains(" of Module modMasterLayout at time- "));
        }
        EXPECT_NE(MainWindow(), nullptr);
    }
}

TEST_F(StartupTest, AStorageFolderThatCannotBeWrittenShowsTheAccessRightsWindowAndEnds)
{
    if (test::RanUnprivileged()) // a read-only folder does not stop root
        return;
    for (const bool fifoAtTheProbe : {false, true}) {
        SCOPED_TRACE(fifoAtTheProbe ? "a FIFO at the probe's name" : "nothing at the probe's name");
        QDir(Storage()).removeRecursively();
        QDir().mkpath(Storage());
        const QString probe = Storage() + "/Testtemp.sys";
        if (fifoAtTheProbe)
            test::Make(test::AtTarget::Fifo, probe);
        const test::NameState before = test::StateOf(probe);
        ASSERT_EQ(::chmod(QFile::encodeName(Storage()).constData(), 0555), 0);
        ModalWatcher watcher;
        const bool shown = Main({}, CreateMainWindow);
        // Restored before any check, so a failing ASSERT cannot leave a folder the temporary
        // directory cannot clean up.
        ASSERT_EQ(::chmod(QFile::encodeName(Storage()).constData(), 0755), 0);
        ExpectTheAccessRightsWindowAndNothingElse(watcher, shown);
        // A FIFO at the probe's name is left as it was and never opened, since opening it would
        // block start-up.
        EXPECT_EQ(test::StateOf(probe), before);
    }
}

TEST_F(StartupTest, AFullDiskShowsTheAccessRightsWindowAndEnds)
{
    if (test::RanOnSmallDisk(256 << 10))
        return;
    const QString disk = test::SmallDisk();
    const test::ScopedEnv onTheDisk("XDG_DATA_HOME", disk);
    const QString storage = disk + "/Quorrel Technologies/Folvane 1.1";
    ASSERT_TRUE(QDir().mkpath(storage));
    // With no free space left, the probe write fails, just as in a read-only folder.
    test::FillDisk(disk);
    ModalWatcher watcher;
    const bool shown = Main({}, CreateMainWindow);
    ExpectTheAccessRightsWindowAndNothingElse(watcher, shown);
    // The failed probe leaves nothing in the storage folder.
    EXPECT_EQ(test::FolderEntries(storage), QStringList{});
}

TEST_F(StartupTest, AStorageFolderThatCannotBeCreatedEndsSilently)
{
    const QString file = data.createFile("not-a-folder", "x");
    // XDG_DATA_HOME names a regular file, so no folder can be created below it.
    test::ScopedEnv blocked("XDG_DATA_HOME", file);
    test::ScriptedMsgBox boxes;
    ModalWatcher watcher;
    // This failure ends start-up with no box at all, unlike a folder that exists but cannot be
    // written.
    EXPECT_FALSE(Main({}, CreateMainWindow));
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(State().objSettings);
}

TEST_F(StartupTest, WithoutADataFolderThePathCannotBeBuilt)
{
    // With both variables unset there is nothing to build the storage path from.
    test::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv noHome("HOME", std::nullopt);
    test::ScriptedMsgBox boxes;
    EXPECT_FALSE(Main({}, CreateMainWindow));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Unable to get file storage folder path");
    EXPECT_EQ(boxes.calls()[0].icon, MsgIcon::Critical);
    EXPECT_EQ(boxes.calls()[0].buttons, MsgButtons::OK);
    EXPECT_EQ(boxes.calls()[0].title, "Folvane 1.1");
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(State().objSettings);
}

TEST_F(StartupTest, SavedWidthsThatAreNoWidthsLeaveTheGridWholeWithItsCheckBoxes)
{
    // The first two pieces are numbers no column can use, so those columns keep their built-in
    // widths, 1800 and 250.
    SaveEarlierRun([](Settings &s) { s.setLastGridColWidth("-1,1e30,700,1800,1000,1400,2000,2000"); });
    ASSERT_TRUE(Main({}, CreateMainWindow));
    auto *window = qobject_cast<frmMain *>(MainWindow());
    ASSERT_NE(window, nullptr);
    const DataGrid &grid = *window->grdSearchList;
    ASSERT_EQ(grid.Cols(), 8);
    const struct {
        const char *caption;
        int width;
        int type;
    } columns[] = {
        {"Name", 1800, GridDataType::String},          {"Selection", 250, GridDataType::Boolean},
        {"Pages", 700, GridDataType::Decimal},         {"Location", 1800, GridDataType::String},
        {"Size (In KB)", 1000, GridDataType::Decimal}, {"Type", 1400, GridDataType::String},
        {"Created Date", 2000, GridDataType::Date},    {"Modified Date", 2000, GridDataType::Date},
    };
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(columns[c].caption);
        EXPECT_EQ(grid.TextMatrix(0, c), columns[c].caption);
        EXPECT_EQ(grid.ColWidth(c), columns[c].width);
        // The column types must survive the refused widths; the Selection column stays Boolean.
        EXPECT_EQ(grid.ColDataType(c), columns[c].type) << "the check boxes are in their column";
    }
    EXPECT_TRUE(test::ErrorLogLines().isEmpty());
}

TEST_F(StartupTest, ARunTimeErrorInMainIsLoggedAndEndsWithoutAWindow)
{
    // A file where the "Settings" folder belongs: the settings load cannot make its folder.
    QDir().mkpath(Storage());
    // A regular file stands where the Settings folder belongs, so loading the settings cannot
    // create that folder.
    data.createFile("Quorrel Technologies/Folvane 1.1/Settings", "x");
    ModalWatcher watcher;
    EXPECT_FALSE(Main({}, CreateMainWindow));
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(MainWindow(), nullptr);
    const QStringList lines = test::ErrorLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Error 76 (Path not found: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(") in procedure Main at Line No. "));
    EXPECT_TRUE(lines[0].contains(" of Module modMasterLayout at time- "));
}

TEST_F(StartupTest, TheCommandLineNamesTheStartFolderAndTheFiles)
{
    const QString docs = data.createFolder("docs");
    // One argument holding two paths separated by '|', one of them with a space.
    ASSERT_TRUE(Main({docs + "/a.pdf|" + docs + "/b c.pdf"}, CreateMainWindow));
    // The main window has searched that folder and used the folder up.
    auto *window = qobject_cast<frmMain *>(MainWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ftvFolder->SelectedPath(), docs);
    // The window has consumed the start folder, but the file list stays.
    EXPECT_TRUE(State().CmdLineFolder.isEmpty());
    EXPECT_EQ(State().CmdLineFiles, (QStringList{docs + "/a.pdf", docs + "/b c.pdf"}));
}

TEST_F(StartupTest, TheArgumentsNameFilesWhoseFirstFolderIsTheStartFolder)
{
    const QString base = data.path();
    const QString docs = data.createFolder("docs");
    data.createFile("docs/a.pdf", "x");
    data.createFile("docs/x|report.pdf", "x");
    const QString current = QDir::currentPath();
    // The current folder is set, so relative arguments resolve against base; it is restored after
    // the loop, whose checks are all EXPECTs.
    ASSERT_TRUE(QDir::setCurrent(base));
    struct Case {
        const char *what;
        QStringList arguments;
        bool result;
        QString folder;
        QStringList files;
    } cases[] = {
        {"one argument holding a list", {docs + "/a.pdf|" + docs + "/b.pdf"}, true, docs, {docs + "/a.pdf", docs + "/b.pdf"}},
        {"a space is part of the name", {docs + "/a b.pdf"}, true, docs, {docs + "/a b.pdf"}},
        {"a relative path", {"docs/a.pdf"}, true, docs, {docs + "/a.pdf"}},
        {"a bare name is in the current folder", {"a.pdf"}, true, base, {base + "/a.pdf"}},
        {"relative pieces of a list", {"docs/a.pdf|./docs/../docs/b.pdf"}, true, docs, {docs + "/a.pdf", docs + "/b.pdf"}},
        {"separate arguments are never split", {"docs/x|report.pdf", "docs/a.pdf"}, true, docs,
         {docs + "/x|report.pdf", docs + "/a.pdf"}},
        {"one argument naming an existing file", {"docs/x|report.pdf"}, true, docs, {docs + "/x|report.pdf"}},
        {"one argument naming no file is a list", {"docs/y|report.pdf"}, true, docs, {docs + "/y", base + "/report.pdf"}},
        {"empty pieces stay empty", {docs + "/a.pdf||"}, true, docs, {docs + "/a.pdf", "", ""}},
        {"a file in the root", {"/a.pdf"}, true, "/", {"/a.pdf"}},
        {"quotes are part of the path", {"\"" + docs + "/a.pdf\""}, false, "", {}},
        {"a folder that is not there", {docs + "/missing/a.pdf"}, false, "", {}},
        {"an empty first piece", {"|" + docs + "/a.pdf"}, false, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        // CommandLineFiles turns the arguments into a list; ValidateCmdLine fills CmdLineFolder
        // and CmdLineFiles only when it returns true.
        EXPECT_EQ(ValidateCmdLine(CommandLineFiles(c.arguments)), c.result);
        EXPECT_EQ(State().CmdLineFolder, c.folder);
        EXPECT_EQ(State().CmdLineFiles, c.files);
    }
    QDir::setCurrent(current);
}

TEST_F(StartupTest, WriteCheckAndFolderCreation)
{
    using test::AtTarget;
    EXPECT_TRUE(IsWindowsVista());
    // Returns a probe-maker that creates the given kind of thing at the probe's name.
    const auto make = [](AtTarget kind) { return [kind](const QString &probe) { test::Make(kind, probe); }; };
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
        bool ours; // the probe's own name: written there and removed
    };
    std::vector<Case> cases{
        {"nothing", make(AtTarget::Nothing), true},
        {"a probe a killed run left", make(AtTarget::File), true},
        {"a hard link to a file",
         [](const QString &probe) {
             test::Make(AtTarget::File, test::ElsewhereOf(probe));
             ASSERT_EQ(::link(QFile::encodeName(test::ElsewhereOf(probe)).constData(), QFile::encodeName(probe).constData()), 0);
         },
         true},
    };
    // Someone else's: left as it is, and the folder is asked for an unnamed file instead.
    cases.push_back({test::Describe(AtTarget::LinkToFile), make(AtTarget::LinkToFile), false});
    // The kinds of thing at the probe's name that the write check must not touch.
    for (const AtTarget kind : test::LeftAlone())
        cases.push_back({test::Describe(kind), make(kind), false});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const QString probe = dir.filePath("Testtemp.sys");
        c.make(probe);
        const test::NameState before = test::StateOf(probe);
        const test::NameState elsewhere = test::StateOf(test::ElsewhereOf(probe));
        // Read only where a regular file stands: the test must not wait on a FIFO itself.
        const auto bytesElsewhere = [&probe] {
            return S_ISREG(test::StateOf(test::ElsewhereOf(probe)).mode) ? test::FileBytes(test::ElsewhereOf(probe)) : QByteArray();
        };
        const QByteArray elsewhereBytes = bytesElsewhere();
        QStringList entries = test::FolderEntries(dir.path());
        // Where the probe's name is the program's own, it must be gone afterwards, so it is
        // dropped from the expected entries.
        if (c.ours)
            entries.removeAll("Testtemp.sys");

        EXPECT_TRUE(TestWriteAccess(probe));
        // The probe's own name ends with nothing there; anything else at that name is unchanged.
        EXPECT_EQ(test::StateOf(probe), c.ours ? test::NameState() : before);
        EXPECT_EQ(test::StateOf(test::ElsewhereOf(probe)), elsewhere);
        EXPECT_EQ(bytesElsewhere(), elsewhereBytes);
        EXPECT_EQ(test::FolderEntries(dir.path()), entries);
    }
    // The check fails when the probe's folder does not exist.
    EXPECT_FALSE(TestWriteAccess(data.filePath("no/such/folder/Testtemp.sys")));

    EXPECT_TRUE(CreateFolderPath(data.filePath("a/b/c")));
    EXPECT_TRUE(QDir(data.filePath("a/b/c")).exists());
    // A trailing slash on a path that already exists still succeeds.
    EXPECT_TRUE(CreateFolderPath(data.filePath("a/b/c/")));
    data.createFile("file", "x");
    // Creation fails when part of the path is a regular file.
    EXPECT_FALSE(CreateFolderPath(data.filePath("file/sub")));
}

// The real program, as a user starts it.
class ProgramTest : public ::testing::Test {
protected:
    QProcessEnvironment Environment(const QString &dataHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome);
        // The offscreen platform lets the child open windows without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
};

TEST_F(ProgramTest, FirstRunWritesTheSettingsAndKeepsRunningWithItsWindow)
{
    test::TempDir data;
    QProcess program;
    program.setProcessEnvironment(Environment(data.path()));
    program.start(FOLVANE_EXE, {data.path() + "/a.pdf"});
    ASSERT_TRUE(program.waitForStarted());
    const QString settings = data.path() + "/Quorrel Technologies/Folvane 1.1/Settings/settings.ini";
    QElapsedTimer clock;
    clock.start();
    // Polls in 50 ms steps, up to 30 s, until the child has written its settings.
    while (!QFile::exists(settings) && clock.elapsed() < 30000)
        program.waitForFinished(50);
    EXPECT_TRUE(QFile::exists(settings));
    // The event loop goes on while the main window lives.
    EXPECT_FALSE(program.waitForFinished(500));
    EXPECT_EQ(program.state(), QProcess::Running);
    // The window never closes by itself here, so the child is killed before the test ends.
    program.kill();
    program.waitForFinished();
}

TEST_F(ProgramTest, SpecialFilesAtItsOwnNamesNeitherHoldItUpNorAreChanged)
{
    using test::AtTarget;
    struct Case {
        const char *name;
        const char *file; // under the storage folder
        AtTarget kind;
    };
    const Case cases[] = {
        {"settings.ini a FIFO", "Settings/settings.ini", AtTarget::Fifo},
        {"settings.ini a dangling link", "Settings/settings.ini", AtTarget::DanglingLink},
        {"settings.ini a link to a FIFO", "Settings/settings.ini", AtTarget::LinkToFifo},
        {"Errors.Log a FIFO", "Errors.Log", AtTarget::Fifo},
        {"Errors.Log a dangling link", "Errors.Log", AtTarget::DanglingLink},
        {"Errors.Log a link to a FIFO", "Errors.Log", AtTarget::LinkToFifo},
    };
    // Each Run is held by unique_ptr, so its QProcess and temporary folder never move while the
    // child is running.
    struct Run {
        const Case *c;
        test::TempDir data;
        QString path;
        QString report;
        test::NameState before;
        test::NameState elsewhere;
        QStringList entries; // of the folder that holds the name
        QProcess program;
    };
    // All at once: each waits for its first-run box.
    std::vector<std::unique_ptr<Run>> runs;
    for (const Case &c : cases) {
        auto run = std::make_unique<Run>();
        run->c = &c;
        const QString storage = run->data.path() + "/Quorrel Technologies/Folvane 1.1";
        ASSERT_TRUE(QDir().mkpath(storage + "/Settings"));
        run->path = storage + "/" + c.file;
        test::Make(c.kind, run->path);
        // A damaged settings file is logged at every start, so the log is written to.
        if (QFileInfo(run->path).fileName() == "Errors.Log")
            run->data.createFile("Quorrel Technologies/Folvane 1.1/Settings/settings.ini", "damaged");
        run->report = run->data.filePath("report.txt");
        run->before = test::StateOf(run->path);
        run->elsewhere = test::StateOf(test::ElsewhereOf(run->path));
        run->entries = test::FolderEntries(QFileInfo(run->path).path());

        QProcessEnvironment env = Environment(run->data.path());
        env.insert("HOME", run->data.createFolder("home"));
        // Keeps the child's configuration inside its own temporary folder.
        env.insert("XDG_CONFIG_HOME", run->data.filePath("config"));
        env.insert("FOLVANE_TEST_REPORT", run->report); // written once the main window is up
        env.insert("FOLVANE_TEST_QUIT", "1");           // then the window closes itself
        run->program.setProcessEnvironment(env);
        run->program.start(FOLVANE_EXE, {});
        runs.push_back(std::move(run));
    }
    QElapsedTimer clock;
    clock.start();
    for (const auto &run : runs) {
        SCOPED_TRACE(run->c->name);
        // All children share one deadline of a minute from here, and each still gets at least one
        // second.
        const bool finished = run->program.waitForFinished(int(std::max<qint64>(60000 - clock.elapsed(), 1000)));
        if (!finished) {
            // A child that has not finished is killed, so none outlives the test.
            run->program.kill();
            run->program.waitForFinished();
        }
        EXPECT_TRUE(finished) << "the program did not come up and close within a minute";
        EXPECT_EQ(run->program.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(QFile::exists(run->report)) << "the main window never came up";
        // The special file at the program's name is left as it was.
        EXPECT_EQ(test::StateOf(run->path), run->before) << "what stood at the name was changed";
        EXPECT_EQ(test::StateOf(test::ElsewhereOf(run->path)), run->elsewhere) << "a file was made where the link leads";
        // No other file appeared next to the name.
        EXPECT_EQ(test::FolderEntries(QFileInfo(run->path).path()), run->entries);
    }
}

TEST_F(ProgramTest, WithoutAStorageFolderTheProgramEndsAtOnce)
{
    test::TempDir data;
    const QString file = data.createFile("blocked", "x");
    QProcess program;
    // XDG_DATA_HOME names a regular file, so the storage folder cannot be created.
    program.setProcessEnvironment(Environment(file));
    program.start(FOLVANE_EXE, {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // Ending this way is a normal exit with code 0, not a crash.
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
