// The application shell: title, the error box's text rule, failures at the event
// boundary, and drive paths.
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/Application.h"
#include "app/DisplayPlatform.h"
#include "app/ErrorBox.h"
#include "platform/DrivePath.h"
#include "platform/Failure.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "ui/Picture.h"

namespace {
// A widget whose click fails, as a command does.
class Failing : public ui::Picture {
public:
    // The widget has no parent, so each test shows it as a window of its own.
    explicit Failing(QString message) : ui::Picture(nullptr), message_(std::move(message)) {
        // Large enough to hold the point (5, 5) where the tests click.
        resize(20, 20);
        // The count goes up before the throw, so a click that fails is still counted. The
        // exception leaves through the Click signal, and whatever dispatches the mouse event has
        // to catch it.
        connect(this, &ui::Picture::Click, this, [this] {
            ++runs;
            throw Failure(message_.toStdString());
        });
    }
    int runs = 0;

private:
    QString message_;
};
}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the rule: the name is cut at a dot, its first letter keeps its case and the
    // rest becomes lower case. So "DROVIX.EXE" gives "Drovix", while "drovix" is not capitalised.
    void title_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper") << "DROVIX.EXE" << "Drovix";
        QTest::newRow("plain") << "drovix" << "drovix";
        // The first dot counts, not the last: cutting only the extension would leave
        // "Myplayer.v2".
        QTest::newRow("two dots") << "MyPlayer.v2.exe" << "Myplayer";
        QTest::newRow("one char") << "x.exe" << "x";
        QTest::newRow("starts with dot") << ".hidden" << "";
    }
    void title() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(app::TitleFromProgramFile(file), title);
    }

    // These rows agree with one comparison: a full stop is added when the last character's code is
    // above that of '.' (0x2E). '-' is 0x2D and stays bare, '/' is 0x2F and gets one. An empty
    // message has no last character and stays empty.
    void errorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("appends") << "No MCI device open" << "No MCI device open.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("bang") << "Chyba!" << "Chyba!";
        QTest::newRow("paren") << "x (y)" << "x (y)";
        QTest::newRow("blank") << "x " << "x ";
        QTest::newRow("hyphen is below") << "a-" << "a-";
        QTest::newRow("slash is above") << "a/" << "a/.";
        QTest::newRow("digit") << "error 5" << "error 5.";
        // The last letter is U+017E, above '.' as a UTF-16 unit; its UTF-8 bytes would be negative
        // as signed chars and fail the comparison.
        QTest::newRow("czech letter") << QStringLiteral("soubor nenalezen ž") << QStringLiteral("soubor nenalezen ž.");
    }
    void errorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(app::ErrorBoxText(message), shown);
    }

    // The second click shows that the first failure left the widget and event delivery working.
    void failureReachesTheErrorBoxAndTheProgramGoesOn() {
        ErrorBoxRecorder box;
        Failing w(QStringLiteral("Unable to write to /x//settings.ini"));
        w.show();
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(w.runs, 2);
        QCOMPARE(box.texts, QStringList(2, QStringLiteral("Unable to write to /x//settings.ini.")));
        // A grab left behind by a failed click would send later mouse events to this widget.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void theRealBoxIsModalAndAnsweredWithOk() {
        Failing w(QStringLiteral("No MCI device open"));
        w.show();
        QString caption, text;
        // This has to be set up before the click, because the click does not return until the
        // modal box is answered.
        WhenModalAppears([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(text, QStringLiteral("No MCI device open."));
        QCOMPARE(caption, QApplication::applicationName());
    }

    // A failure's text comes from outside (a folder name, a server): it shows as it stands.
    void theRealBoxShowsTextAsItStands_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("folder named like markup") << QStringLiteral("Unable to write to /tmp/<i>dir/settings.ini");
        QTest::newRow("whole text markup") << QStringLiteral("<b>bold</b>");
        // Read as rich text, the entity would show as a bare "&".
        QTest::newRow("entity") << QStringLiteral("a &amp; b");
    }
    void theRealBoxShowsTextAsItStands() {
        QFETCH(QString, message);
        Failing w(message);
        w.show();
        QString shown;
        bool plain = false;
        WhenModalAppears([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            QVERIFY(box);
            // The label is looked up by the object name Qt gives it inside QMessageBox, since the
            // box's own text() does not tell how the label renders it.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            shown = label->text();
            // AutoText passes only if Qt would not take this text for markup, so "<b>bold</b>"
            // needs PlainText.
            plain = label->textFormat() == Qt::PlainText ||
                    (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(plain);
        QCOMPARE(shown, app::ErrorBoxText(message));
    }

    void platformChoice_data() {
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("argument");
        QTest::addColumn<QString>("chosen");  // the -platform given to Qt; empty: none
        // Qt tries the names in a semicolon-separated list in order, so Wayland is the fallback if
        // xcb cannot start.
        QTest::newRow("X11 beside Wayland") << "" << ":0" << "wayland-0" << false << "xcb;wayland";
        QTest::newRow("X11 only") << "" << ":1" << "" << false << "xcb";
        QTest::newRow("Wayland only") << "" << "" << "wayland-0" << false << "wayland";
        QTest::newRow("user's platform") << "wayland" << ":0" << "wayland-0" << false << "";
        QTest::newRow("user's offscreen") << "offscreen" << "" << "" << false << "";
        QTest::newRow("user's -platform") << "" << ":0" << "wayland-0" << true << "";
        // An empty choice here means no display, in the rows above that the user has chosen;
        // HasDisplay tells the two apart.
        QTest::newRow("nothing") << "" << "" << "" << false << "";
    }
    void platformChoice() {
        QFETCH(QString, qpa);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, argument);
        QFETCH(QString, chosen);
        const app::DisplayEnvironment env{qpa.toStdString(), display.toStdString(), wayland.toStdString(), argument};
        QCOMPARE(QString::fromStdString(app::PreferredPlatform(env)), chosen);
        // Joining the strings tests whether at least one is set. Only the "nothing" row expects
        // false; "offscreen" counts as a display without any server.
        QCOMPARE(app::HasDisplay(env), !(qpa + display + wayland).isEmpty() || argument);
    }

    void platformArgumentIsSeenInEitherSpelling() {
        for (const char* flag : {"-platform", "--platform"}) {
            char program[] = "drovix", value[] = "xcb";
            // argv needs writable characters, so the literal is copied into a string that outlives
            // the call.
            std::string f = flag;
            char* argv[] = {program, f.data(), value};
            QVERIFY(app::ReadDisplayEnvironment(3, argv).platformArgument);
        }
        char program[] = "drovix";
        char* argv[] = {program};
        QVERIFY(!app::ReadDisplayEnvironment(1, argv).platformArgument);
    }

    void drivePathsResolveUnderTheProgramDirRegardlessOfCase() {
        TempProgramDir dir;
        dir.write("C/windows/cursor.cur", "x");
        const QString expected = dir.file("C/windows/cursor.cur");
        // The drive letter becomes the directory "C" under the program directory, and each
        // spelling must yield the names as they are on disk.
        for (const char* p : {"C:\\windows\\cursor.cur", "c:\\Windows\\cursor.cur", "C:\\WINDOWS\\CURSOR.CUR"})
            QCOMPARE(QString::fromStdString(platform::ResolveDrivePath(p)), expected);
        // A missing file still gets a path, under the program directory.
        QVERIFY(QString::fromStdString(platform::ResolveDrivePath("C:\\cursor.cur")).startsWith(dir.path()));
        // A path that climbs above the drive's directory resolves to an empty string.
        QCOMPARE(QString::fromStdString(platform::ResolveDrivePath("C:\\..\\etc\\passwd")), QString());
    }
};

// The class is declared with Q_OBJECT in a source file, so its moc output is included below, after
// the class definition it needs.
DROVIX_TEST_MAIN(ShellTest)
#include "ShellTest.moc"
