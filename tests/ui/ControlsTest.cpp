// The window kit's controls as keys and a screen reader's actions reach them, in-process on
// the real window set: one path with the pointer's click, the interfaces Qt's accessibility
// hands a reader, the focus look and the window's own keys. The same through AT-SPI and
// real keys on an X server: tests/shell/accessibility_test.py.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QSignalSpy>
#include <QTest>

#include "about/AboutWindow.h"
#include "player/MainWindow.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Accessible.h"
#include "ui/Label.h"
#include "ui/Panel.h"

namespace {

QAccessibleInterface* Reader(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// A navy dot of the focus look in the picture's top left corner, as it draws.
bool ShowsFocusLookAt(QWidget* w) { return w->grab().toImage().pixelColor(0, 0) == QColor(0, 0, 128); }

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    // Keys and the reader's action run the command exactly as a click does: once, and not
    // at all while the picture takes no input.
    void keysAndActionsRunTheClickPath_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("pointer") << 0;
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("reader's Press") << -1;
    }
    void keysAndActionsRunTheClickPath() {
        QFETCH(int, how);
        QVERIFY(p_->showMain());
        ui::SkinButton* open = mainWindow->openButton;
        ui::SkinButton* play = mainWindow->playButton;
        const auto run = [&](ui::Picture* b) {
            if (how == 0) {
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(3, 3));
            } else if (how > 0) {
                b->setFocus(Qt::TabFocusReason);
                QTest::keyClick(b, Qt::Key(how), how == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            } else {
                Reader(b)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
        };
        QSignalSpy opens(open, &ui::Picture::Click);
        QSignalSpy plays(play, &ui::Picture::Click);
        AnswerFileDialog(QString());  // Open's dialog, cancelled
        run(open);
        QTRY_COMPARE(opens.size(), 1);
        QVERIFY(!play->InputEnabled());
        // The pointer passes through a disabled picture to what lies beneath (main_window_test);
        // keys and the reader find nothing to run.
        if (how != 0) {
            run(play);
            QCOMPARE(plays.size(), 0);
        }
    }

    void clickDoesNotTakeTheFocusTabDoes() {
        QVERIFY(p_->showMain());
        mainWindow->activateWindow();
        QTRY_VERIFY(mainWindow->isActiveWindow());
        QWidget* first = mainWindow->focusWidget();
        QCOMPARE(first, mainWindow->minimiseButton);  // reading order: the top row first
        QVERIFY(!ShowsFocusLookAt(first));            // nothing typed yet: no focus look
        QTest::mouseClick(mainWindow->settingsButton, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(mainWindow->focusWidget(), first);
        settingsWindow->hide();
        mainWindow->activateWindow();
        QTRY_VERIFY(mainWindow->isActiveWindow());
        QTest::keyClick(mainWindow->focusWidget(), Qt::Key_Tab);
        QCOMPARE(mainWindow->focusWidget(), mainWindow->closeButton);
        QVERIFY(ShowsFocusLookAt(mainWindow->closeButton));
        QVERIFY(!ShowsFocusLookAt(mainWindow->minimiseButton));
    }

    // A control that stops taking input hands the focus on, once the command has set all of
    // them: Play's to Pause. The reader hears it unavailable.
    void unavailableControlsLetTheFocusGo() {
        QVERIFY(p_->showMain());
        p_->open(p_->media("a.mp3"));
        mainWindow->StopClick();
        mainWindow->activateWindow();
        QTRY_VERIFY(mainWindow->isActiveWindow());
        mainWindow->playButton->setFocus(Qt::TabFocusReason);
        QVERIFY(mainWindow->playButton->hasFocus());
        QVERIFY(!Reader(mainWindow->playButton)->state().disabled);
        QTest::keyClick(mainWindow->playButton, Qt::Key_Space);
        QVERIFY(Reader(mainWindow->playButton)->state().disabled);
        QVERIFY(!Reader(mainWindow->playButton)->state().focusable);
        QCOMPARE(mainWindow->playButton->focusPolicy(), Qt::NoFocus);
        QTRY_COMPARE(mainWindow->focusWidget(), mainWindow->pauseButton);
    }

    void readerSeesNamesRolesAndStates() {
        struct Row {
            QWidget* w;
            QAccessible::Role role;
            const char* name;
        };
        const Row rows[] = {
            {mainWindow, QAccessible::Window, "Přehrávač"},
            {mainWindow->openButton, QAccessible::Button, "Otevřít"},
            {mainWindow->playButton, QAccessible::Button, "Přehrát"},
            {mainWindow->minimiseButton, QAccessible::Button, "Minimalizovat"},
            {mainWindow->stripViewport, QAccessible::ProgressBar, "Průběh přehrávání"},
            {settingsWindow->Box(settings::kStartOption), QAccessible::CheckBox, "Spustit melodii ihned po jejím otevření"},
            {settingsWindow->cancelButton, QAccessible::Button, "Storno"},
            {playlistWindow, QAccessible::Window, "Seznam skladeb"},
            {playlistWindow->slot1, QAccessible::ListItem, "----"},
            {aboutWindow->graphicsLink, QAccessible::Link, "WWW.BRIMSEL.EXAMPLE"},
            {aboutWindow->thanksLabel, QAccessible::StaticText, "Děkujeme za přízeň!"},
            {mainWindow->background, QAccessible::Graphic, ""},
        };
        for (const Row& r : rows) {
            QAccessibleInterface* i = Reader(r.w);
            QVERIFY2(i, r.name);
            QCOMPARE(i->role(), r.role);
            QCOMPARE(i->text(QAccessible::Name), QString::fromUtf8(r.name));
        }
        QCOMPARE(mainWindow->windowTitle(), QApplication::applicationName());  // titles stay
        QCOMPARE(Reader(mainWindow->pauseButton)->text(QAccessible::Description), QStringLiteral("Pauza"));

        // States and values that follow the window.
        settingsWindow->Box(settings::kStartOption)->SetOn(true);
        QVERIFY(Reader(settingsWindow->Box(settings::kStartOption))->state().checked);
        settingsWindow->Box(settings::kStartOption)->SetOn(false);
        QVERIFY(!Reader(settingsWindow->Box(settings::kStartOption))->state().checked);
        playlistWindow->RecordOpenedFile(QStringLiteral("/hudba/píseň.mp3"));
        QCOMPARE(Reader(playlistWindow->slot1)->text(QAccessible::Name), QStringLiteral("/hudba/píseň.mp3"));
        QAccessibleValueInterface* strip = Reader(mainWindow->stripViewport)->valueInterface();
        QVERIFY(strip);
        QCOMPARE(strip->maximumValue().toInt(), player::kBands);
        for (int band : {1, 14, player::kBands}) {
            mainWindow->ShowStripFrame(band);
            QCOMPARE(strip->currentValue().toInt(), band);
        }
    }

    void readerActionsRunTheCommands() {
        Reader(mainWindow->settingsButton)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(settingsWindow->isVisible());
        const bool was = settingsWindow->On(settings::kStartOption);
        Reader(settingsWindow->Box(settings::kStartOption))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(settingsWindow->On(settings::kStartOption), !was);
        QVERIFY(Reader(settingsWindow->Box(settings::kStartOption))->state().checked == !was);
        // Escape is the close picture: Storno's steps, the box as the file has it.
        QTest::keyClick(settingsWindow, Qt::Key_Escape);
        QVERIFY(!settingsWindow->isVisible());
        QCOMPARE(settingsWindow->On(settings::kStartOption), was);
        // The main window has no such key: it stays.
        QVERIFY(p_->showMain());
        QTest::keyClick(mainWindow, Qt::Key_Escape);
        QVERIFY(mainWindow->isVisible());
    }

    // Up and Down go between the slots, stopping at the ends; Enter plays the focused one.
    void arrowsMoveBetweenSlotsEnterPlays() {
        playlistWindow->RecordOpenedFile(QStringLiteral("/hudba/a.mp3"));
        playlistWindow->Show();
        QVERIFY(QTest::qWaitForWindowExposed(playlistWindow));
        QString played;
        playlistWindow->PlayChosenFile = [&](const QString& name) { played = name; };
        playlistWindow->slot1->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(playlistWindow->slot1->hasFocus());
        QTest::keyClick(playlistWindow->slot1, Qt::Key_Up);
        QVERIFY(playlistWindow->slot1->hasFocus());
        QTest::keyClick(playlistWindow->slot1, Qt::Key_Down);
        QVERIFY(playlistWindow->slot2->hasFocus());
        for (int i = 0; i < 9; ++i) QTest::keyClick(playlistWindow->focusWidget(), Qt::Key_Down);
        QVERIFY(playlistWindow->slot8->hasFocus());
        QTest::keyClick(playlistWindow->slot8, Qt::Key_Return);  // "----": nothing to play
        QVERIFY(played.isEmpty());
        for (int i = 0; i < 7; ++i) QTest::keyClick(playlistWindow->focusWidget(), Qt::Key_Up);
        QVERIFY(playlistWindow->slot1->hasFocus());
        QTest::keyClick(playlistWindow->slot1, Qt::Key_Return);
        QCOMPARE(played, QStringLiteral("/hudba/a.mp3"));
    }
};

DROVIX_TEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
