// The settings window in the real window set: what it shows, what OK, Cancel and close
// write, refused writes, and that the main window follows the file, not the window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include "RealSystem.h"
#include "app/ErrorBox.h"
#include "app/WindowSet.h"
#include "platform/DrivePath.h"
#include "platform/ProgramDir.h"
#include "player/MainWindow.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindow.h"
#include "support/HookScope.h"
#include "support/SavedOptions.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"

namespace {

QImage Solid(QColor c) {
    QImage img(19, 20, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

}  // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowSetFixture> p_;
    std::optional<UserNameScope> user_;

    // The program directory, without its trailing separator.
    QString Dir() const { return p_->dir.path().chopped(1); }
    QString File() const { return Dir() + "/settings.ini"; }
    QByteArray FileBytes() const { return BytesOrMissing(File()); }
    void PutFile(const QByteArray& bytes) const { QVERIFY(PutBytes(File(), bytes)); }

    // Creates the window set as the program does. The boxes are then given on and off
    // looks of their own (the skin may draw both alike), and the creation step is run
    // again so that the boxes show them.
    void Start() {
        p_->start();
        for (ui::ToggleButton* box : {settingsWindow->Box(settings::kStartOption), settingsWindow->Box(settings::kRepeatOption)})
            box->SetLooks(ui::Look(Solid(Qt::red)), ui::Look(Solid(Qt::blue)));
        settingsWindow->FormCreate();
    }
    static const QImage& LookOf(const ui::ToggleButton* box, bool on) { return on ? box->OnLook() : box->OffLook(); }
    // The invariant: each box shows the look of its flag.
    static bool BoxesFollowFlags() {
        return settingsWindow->Box(settings::kStartOption)->picture() == LookOf(settingsWindow->Box(settings::kStartOption), settingsWindow->On(settings::kStartOption)) &&
               settingsWindow->Box(settings::kRepeatOption)->picture() == LookOf(settingsWindow->Box(settings::kRepeatOption), settingsWindow->On(settings::kRepeatOption));
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }
    void ShowSettings() {
        mainWindow->SettingsClick();
        QVERIFY(settingsWindow->isVisible());
    }

    // Chooses `name` in the main window's open dialog.
    static void AnswerOpenDialog(const QString& name) {
        QTimer::singleShot(0, [name] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return AnswerOpenDialog(name);
            d->selectFile(name);
            QMetaObject::invokeMethod(d, "accept");
        });
    }

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>(WindowSetFixture::Later{});
        QVERIFY(p_->dir.isValid());
        user_.emplace(FixedUserName("student"));
    }
    void cleanup() {
        p_->stop();
        user_.reset();
        ::chmod(QFile::encodeName(Dir()).constData(), 0700);
        p_.reset();
    }

    void createdHiddenWithStoredOrDefaultFlags_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<bool>("repeatTrack");
        QTest::newRow("no file: Set1 on, Set2 off") << QByteArray() << true << false;
        QTest::newRow("stored off and on") << QByteArray("[student]\nSet1=0\nSet2=1\n") << false << true;
        QTest::newRow("empty and hand-written values are off")
            << QByteArray("[STUDENT]\nset1=\nSet2 = true\n") << false << false;
        QTest::newRow("another user's section") << QByteArray("[someone]\nSet1=0\nSet2=1\n") << true << false;
    }
    void createdHiddenWithStoredOrDefaultFlags() {
        QFETCH(QByteArray, file);
        QFETCH(bool, autoStart);
        QFETCH(bool, repeatTrack);
        if (!file.isEmpty()) PutFile(file);
        p_->start();
        QCOMPARE(settingsWindow->On(settings::kStartOption), autoStart);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), repeatTrack);
        QVERIFY(BoxesFollowFlags());
        QVERIFY(!settingsWindow->isVisible());
        QCOMPARE(settingsWindow->geometry(), QRect(552, 354, 216, 216));
        // The settings window is created last: its cursor file is the one in force.
        QCOMPARE(ui::SkinCursorRequested(), platform::ResolveDrivePath("c:\\Windows\\cursor.cur"));
        QCOMPARE(FileBytes(), file.isEmpty() ? QByteArray("<missing>") : file);
        p_->stop();
        // And the boxes show the stock pictures of the flags.
        Start();
        QCOMPARE(settingsWindow->Box(settings::kStartOption)->picture(), LookOf(settingsWindow->Box(settings::kStartOption), autoStart));
        QCOMPARE(settingsWindow->Box(settings::kRepeatOption)->picture(), LookOf(settingsWindow->Box(settings::kRepeatOption), repeatTrack));
    }

    void toggleTwiceAndOkWritesTheStoredValues_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("no file yet") << QByteArray() << saved::Section("student", {});
        // The stored lines stay as they are; an option the file lacks joins its section.
        const QByteArray mine("; mine\r\n[other]\r\nSet1=1\r\n[student]\r\nSet2=1\r\nSet1=0\r\n");
        QTest::newRow("stored values, hand-written lines")
            << mine << mine + saved::OptionLines({}, "\r\n", {settings::kStartOption, settings::kRepeatOption});
    }
    void toggleTwiceAndOkWritesTheStoredValues() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, after);
        if (!file.isEmpty()) PutFile(file);
        Start();
        ShowSettings();
        const bool a = settingsWindow->On(settings::kStartOption), r = settingsWindow->On(settings::kRepeatOption);
        Click(settingsWindow->Box(settings::kStartOption));
        QCOMPARE(settingsWindow->On(settings::kStartOption), !a);
        QVERIFY(BoxesFollowFlags());
        Click(settingsWindow->Box(settings::kRepeatOption));
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), !r);
        QVERIFY(BoxesFollowFlags());
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->Box(settings::kRepeatOption));
        QCOMPARE(FileBytes(), file.isEmpty() ? QByteArray("<missing>") : file);  // toggles write nothing
        Click(settingsWindow->okButton);
        QCOMPARE(FileBytes(), after);
        QVERIFY(!settingsWindow->isVisible());
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void okWritesTheWindowsFlags() {
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->Box(settings::kRepeatOption));
        Click(settingsWindow->okButton);
        const QByteArray chosen = saved::Section("student", {{settings::kStartOption, "0"}, {settings::kRepeatOption, "1"}});
        QCOMPARE(FileBytes(), chosen);
        // A change made while the window is hidden is not shown, and the next OK overwrites it.
        PutFile(saved::Section("student", {{settings::kStartOption, "1"}, {settings::kRepeatOption, "0"}}));
        ShowSettings();
        QCOMPARE(settingsWindow->On(settings::kStartOption), false);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), true);
        Click(settingsWindow->okButton);
        QCOMPARE(FileBytes(), chosen);
    }

    void cancelAndCloseWriteNothingAndReload_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("STORNO") << "Image7";
        QTest::newRow("close picture") << "Image2";
    }
    void cancelAndCloseWriteNothingAndReload() {
        QFETCH(QString, button);
        const QByteArray stored("[Student]\r\n  Set1 = 0 \r\n; note\r\n");
        PutFile(stored);
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->Box(settings::kRepeatOption));
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), true);
        Click(button == "Image7" ? settingsWindow->cancelButton : settingsWindow->closeButton);
        QVERIFY(!settingsWindow->isVisible());
        QCOMPARE(FileBytes(), stored);
        QCOMPARE(settingsWindow->On(settings::kStartOption), false);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), false);
        QVERIFY(BoxesFollowFlags());
        ShowSettings();
        QCOMPARE(settingsWindow->On(settings::kStartOption), false);
        QVERIFY(BoxesFollowFlags());
        // Without a file Cancel creates none.
        QVERIFY(QFile::remove(File()));
        Click(settingsWindow->Box(settings::kStartOption));
        Click(button == "Image7" ? settingsWindow->cancelButton : settingsWindow->closeButton);
        QVERIFY(!QFile::exists(File()));
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
    }

    void textsDoNothing() {
        Start();
        ShowSettings();
        Click(settingsWindow->BoxLabel(settings::kStartOption));
        Click(settingsWindow->BoxLabel(settings::kRepeatOption));
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), false);
        QVERIFY(settingsWindow->isVisible());
        QCOMPARE(settingsWindow->BoxLabel(settings::kStartOption)->text(), QStringLiteral("Spustit melodii ihned po jejím otevření"));
        QCOMPARE(settingsWindow->BoxLabel(settings::kRepeatOption)->text(), QStringLiteral("Opakovat melodii"));
        for (ui::Label* l : {settingsWindow->BoxLabel(settings::kStartOption), settingsWindow->BoxLabel(settings::kRepeatOption)}) {
            QVERIFY2(l->geometry().right() < 216, "text runs out of the window");
            QVERIFY(l->font().pixelSize() <= 11);
        }
        // The stock check pictures are the boxes' looks, no components that could show.
        QVERIFY(!settingsWindow->findChild<QWidget*>(QStringLiteral("ixi")));
        QVERIFY(!settingsWindow->findChild<QWidget*>(QStringLiteral("ii")));
    }

    // A refused write ends OK at that write: the window stays shown with its flags.
    void refusedWriteKeepsWindowAndFlags() {
        PutFile("[student]\nSet1=0\nSet2=0\n");
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->Box(settings::kRepeatOption));
        const QByteArray stored = FileBytes();
        {
            // As an ordinary user, so that the file's permission bits hold. (A folder the
            // user cannot write would send the save to the user's own folder.)
            QVERIFY(::chmod(QFile::encodeName(Dir()).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(File()).constData(), 0444) == 0);
            const bool root = ::geteuid() == 0;
            if (root && ::setresuid(65534, 65534, 0) != 0) QSKIP("cannot switch to an ordinary user here");
            Click(settingsWindow->okButton);
            if (root) QVERIFY(::setresuid(0, 0, 0) == 0);
        }
        QCOMPARE(p_->errors.texts, QStringList{"Unable to write to " + Dir() + "//settings.ini."});
        QVERIFY(settingsWindow->isVisible());
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), true);
        QVERIFY(BoxesFollowFlags());
        QCOMPARE(FileBytes(), stored);
    }

    // OK saves both options in one transaction: the login name is fetched once, and a
    // save that is refused writes neither option.
    void refusedOkWritesNeitherOption() {
        const QByteArray stored("[student]\nSet1=0\nSet2=0\n");
        PutFile(stored);
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->Box(settings::kRepeatOption));
        int calls = 0;
        user_->set([&calls] { return std::optional<std::string>(++calls == 1 ? "stu\ndent" : "student"); });
        Click(settingsWindow->okButton);
        QCOMPARE(calls, 1);
        QCOMPARE(FileBytes(), stored);
        QCOMPARE(p_->errors.texts.size(), 1);
        QVERIFY(p_->errors.texts.front().startsWith("Unable to write to "));
        QVERIFY(settingsWindow->isVisible());
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), true);
        Click(settingsWindow->okButton);
        QCOMPARE(calls, 2);
        QCOMPARE(FileBytes(), saved::Section("student", {{settings::kStartOption, "1"}, {settings::kRepeatOption, "1"}}));
        QVERIFY(!settingsWindow->isVisible());
    }

    // OK on a full disk (a small tmpfs of the test's own): the error box names the
    // file, the file keeps every byte, the window keeps the user's choice, and OK
    // works again once there is room.
    void okOnAFullDisk() {
        REQUIRE_ROOT("a full disk");
        const QString disk = Dir() + "/disk";
        QVERIFY(QDir().mkdir(disk));
        Tmpfs fs(QFile::encodeName(disk), "size=64k");
        if (!fs.Mounted()) QFAIL(qPrintable(QString("cannot mount a tmpfs as root: ") + fs.Error()));
        p_->dir.pointAt(disk.toStdString() + "/");
        const QByteArray head = "; the class's options\n", tail = "[other]\nSet1=1\n" + QByteArray(5000, ';') + "\n";
        const QByteArray stored = head + saved::Section("student", {{settings::kStartOption, "0"}, {settings::kRepeatOption, "0"}}) + tail;
        QFile f(disk + "/settings.ini");
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(stored) == stored.size());
        f.close();
        QFile filler(disk + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'f')) > 0) {
        }
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));
        Click(settingsWindow->okButton);
        QCOMPARE(p_->errors.texts, QStringList{"Unable to write to " + disk + "//settings.ini."});
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored);
        f.close();
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"filler", "settings.ini"}));
        QVERIFY(settingsWindow->isVisible());
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QVERIFY(BoxesFollowFlags());

        filler.close();
        QVERIFY(filler.remove());
        Click(settingsWindow->okButton);
        QCOMPARE(p_->errors.texts.size(), 1);
        QVERIFY(!settingsWindow->isVisible());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), head + saved::Section("student", {{settings::kStartOption, "1"}, {settings::kRepeatOption, "0"}}) + tail);
    }

    // Whatever another user leaves at the file's name, the window set starts at once
    // with the defaults, and OK refuses to write there.
    void startsAtOnceWhateverStandsAtTheName_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("64 MiB file") << "huge";
    }
    void startsAtOnceWhateverStandsAtTheName() {
        QFETCH(QString, what);
        const QByteArray name = QFile::encodeName(File());
        if (what == "fifo") QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        if (what == "zero") QVERIFY(::symlink("/dev/zero", name.constData()) == 0);
        if (what == "huge") PutFile("[student]\nSet1=0\nSet2=1\n" + QByteArray(64 << 20, '\n'));
        struct stat before {};
        QVERIFY(::lstat(name.constData(), &before) == 0);
        {
            Watchdog watchdog(30);  // such a file once stopped the program at start
            Start();
        }
        QCOMPARE(settingsWindow->On(settings::kStartOption), true);
        QCOMPARE(settingsWindow->On(settings::kRepeatOption), false);
        ShowSettings();
        Click(settingsWindow->okButton);
        QCOMPARE(p_->errors.texts, QStringList{"Unable to write to " + Dir() + "//settings.ini."});
        struct stat after {};
        QVERIFY(::lstat(name.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
    }

    // The main window reads the file at Open and at the end of a track: an unsaved
    // toggle changes nothing, a saved one decides.
    void mainWindowFollowsWhatOkSaved() {
        PutFile("[student]\nSet1=0\nSet2=0\n");
        QFile media(Dir() + "/song.mp3");
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.close();
        Start();
        ShowSettings();
        Click(settingsWindow->Box(settings::kStartOption));  // on in the window, off in the file
        Click(settingsWindow->Box(settings::kRepeatOption));
        AnswerOpenDialog(media.fileName());
        mainWindow->OpenClick();
        QCOMPARE(p_->dev->calls, QStringList{"Open:" + media.fileName()});

        Click(settingsWindow->okButton);  // saves Set1 on, Set2 on
        p_->dev->calls.clear();
        AnswerOpenDialog(media.fileName());
        mainWindow->OpenClick();
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + media.fileName(), "Play"}));
        p_->dev->calls.clear();
        p_->dev->position = p_->dev->length;
        mainWindow->PlaybackTick();
        QVERIFY(p_->dev->calls.contains("Play"));  // repeated at the end
    }
};

DROVIX_TEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
