// The main window as a surface: layout, picture buttons, hints, the context menu.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "about/AboutWindow.h"
#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "player/MainWindowLayout.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/SkinWindow.h"
#include "video/VideoWindow.h"

// Sends mouse clicks, menu triggers and key presses to the program's windows and reads the result
// from widget state and from the calls the fixture's device has recorded. Qt Test runs init before
// each test function and cleanup after it, so a test starts with a new fixture and the main window
// shown. Some tests skip opening a file: they set the controls, and where needed the device's open
// flag, by hand. What the tests share is the global window pointers and p_, and an answer to a
// dialog or menu must be set up before the input that opens it.
class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>();
        // When this check fails, Qt Test skips the test function, so no test runs against a window
        // that was not shown.
        QVERIFY(p_->showMain());
    }
    void cleanup() { p_.reset(); }

    void layoutAfterCreation() {
        QCOMPARE(mainWindow->geometry(), QRect(384, 283, 275, 165));
        // Each rectangle is relative to the widget's parent, not to the screen. The strip picture
        // has the viewport's width of 68, but its height comes from the band constants while the
        // viewport stays 15 high, so the viewport shows one part of it at a time.
        const struct {
            QWidget* w;
            QRect r;
        } table[] = {
            {mainWindow->background, {0, 0, 275, 165}},    {mainWindow->minimiseButton, {243, 2, 15, 11}},
            {mainWindow->closeButton, {258, 2, 15, 11}},   {mainWindow->openButton, {36, 40, 56, 22}},
            {mainWindow->aboutButton, {2, 144, 26, 19}},   {mainWindow->stopButton, {92, 92, 18, 18}},
            {mainWindow->playButton, {126, 92, 20, 18}},   {mainWindow->pauseButton, {161, 92, 18, 18}},
            {mainWindow->stripViewport, {100, 128, 68, 15}},  {mainWindow->settingsButton, {184, 40, 56, 22}},
            {mainWindow->stripPicture, {0, 0, 68, player::kBands * player::kBandHeight}},
        };
        for (const auto& row : table) QCOMPARE(row.w->geometry(), row.r);
        // The device gets the main window's size with its origin at 0, 0, not the window's screen
        // position of 384, 283.
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 275, 165));
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(mainWindow->strip.span, 0);
        QVERIFY(!mainWindow->Playing());
        // This is the configured interval in milliseconds; it does not tell whether the timer is
        // running.
        QCOMPARE(mainWindow->monitorTimer->interval(), 1);
    }

    void onlyMainWindowShowsAtStart() {
        QVERIFY(mainWindow->isVisible());
        // The casts give the list one element type; a braced list of different pointer types would
        // not compile here.
        for (QWidget* w : {static_cast<QWidget*>(videoWindow), static_cast<QWidget*>(playlistWindow),
                           static_cast<QWidget*>(aboutWindow), static_cast<QWidget*>(settingsWindow)}) {
            QVERIFY(w);
            QVERIFY(!w->isVisible());
            QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        }
        // The windows have their places while still hidden, before any of them is first shown.
        QCOMPARE(videoWindow->geometry(), QRect(171, 247, 400, 400));
        QCOMPARE(playlistWindow->geometry(), QRect(226, 205, 275, 182));
        QCOMPARE(aboutWindow->geometry(), QRect(537, 309, 216, 216));
        QCOMPARE(settingsWindow->geometry(), QRect(552, 354, 216, 216));
    }

    void transportControlsStartDisabledInPictureAndMenu() {
        QVERIFY(mainWindow->openButton->InputEnabled());
        // The picture button and the menu item are separate objects for one command, so each must
        // be disabled on its own.
        for (auto* p : {mainWindow->playButton, mainWindow->pauseButton, mainWindow->stopButton}) QVERIFY(!p->InputEnabled());
        for (auto* a : {mainWindow->playItem, mainWindow->stopItem, mainWindow->pauseItem}) QVERIFY(!a->isEnabled());
        for (auto* a : {mainWindow->openItem, mainWindow->playlistItem, mainWindow->aboutItem, mainWindow->quitItem})
            QVERIFY(a->isEnabled());
    }

    void menuItemsInOrder() {
        QStringList captions, shortcuts;
        // A separator adds "-" to the captions and an empty string to the shortcuts, so both lists
        // keep the same index for an item: index 4 is "Pauza" with "Ctrl+K". The last two empty
        // shortcuts belong to a separator and to "Konec", which has no key.
        for (QAction* a : mainWindow->contextMenu->actions()) {
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            shortcuts << a->shortcut().toString();
        }
        QCOMPARE(captions, (QStringList{"Otevrit", "-", "Prehrat", "Zastavit", "Pauza", "-", "Zobrazit PlayList",
                                        "-", "About", "-", "Konec"}));
        QCOMPARE(shortcuts, (QStringList{"Ctrl+O", "", "Ctrl+P", "Ctrl+S", "Ctrl+K", "", "Ctrl+L", "", "Ctrl+A",
                                         "", ""}));
    }

    void pressCopiesPressedPictureReleaseOutsideRunsNothing() {
        mainWindow->SetHaltedControls();  // Play enabled
        // Set directly, so no Open command runs and the recorded calls can show whether Play was
        // run.
        p_->dev->open = true;
        const QImage released = mainWindow->playButton->ReleasedLook();
        QTest::mousePress(mainWindow->playButton, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(mainWindow->playButton->picture(), mainWindow->playButton->PressedLook());
        // The button keeps the mouse: the release outside still reaches it.
        QTest::mouseRelease(mainWindow->playButton, Qt::LeftButton, {}, QPoint(60, 60));
        // The point 60, 60 lies outside the 20 x 18 button, so this release restores the picture
        // without counting as a click.
        QCOMPARE(mainWindow->playButton->picture(), released);
        QVERIFY(!p_->dev->calls.contains("Play"));
        // A real click plays, and the released picture is back.
        QTest::mouseClick(mainWindow->playButton, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(p_->dev->calls.contains("Play"));
        QCOMPARE(mainWindow->playButton->picture(), released);
    }

    void commandRunsBeforeReleasedPictureIsCopiedIn() {
        mainWindow->SetHaltedControls();
        p_->dev->open = true;
        QImage seenDuringCommand;
        // The lambda runs while Click is being emitted, so it sees the picture the button has at
        // that moment, before the mouse release is fully handled.
        auto conn = connect(mainWindow->playButton, &ui::Picture::Click, this,
                            [&] { seenDuringCommand = mainWindow->playButton->picture(); });
        QTest::mouseClick(mainWindow->playButton, Qt::LeftButton, {}, QPoint(5, 5));
        // The lambda holds a reference to a local image, while its context object, the test,
        // outlives this function; the connection must end here.
        disconnect(conn);
        QCOMPARE(seenDuringCommand, mainWindow->playButton->PressedLook());
    }

    void disabledPictureLetsMouseThroughButKeepsItsHint() {
        const QPoint onPlay = mainWindow->playButton->geometry().center();
        // childAt passes over widgets that are transparent to the mouse, so finding the background
        // means a click here would reach it and not the disabled button.
        QCOMPARE(mainWindow->childAt(onPlay), mainWindow->background);
        QCOMPARE(ui::HintWidgetAt(mainWindow, onPlay), mainWindow->playButton);
        QCOMPARE(ui::HintWidgetAt(mainWindow, mainWindow->openButton->geometry().center()), nullptr);
        QCOMPARE(mainWindow->playButton->toolTip(), QStringLiteral("Přehrát"));
        mainWindow->SetPlayingControls();
        QCOMPARE(mainWindow->childAt(mainWindow->pauseButton->geometry().center()), mainWindow->pauseButton);
    }

    void rightClickOpensMenuExceptOverSettingsPicture() {
        int opened = 0;
        // Counts only menus and closes each one it counts, so a menu left open cannot disturb the
        // second half of the test.
        auto closeMenu = [&opened](QWidget* w) {
            if (qobject_cast<QMenu*>(w)) {
                ++opened;
                w->close();
            }
        };
        // Over the disabled Play button the background takes the release and opens the menu.
        WhenModalAppears(closeMenu, 1000);
        // Sent to the native window rather than to a widget, so Qt itself picks the receiver under
        // the point; a click sent straight to the Play button would skip that choice.
        QTest::mouseClick(mainWindow->windowHandle(), Qt::RightButton, {}, mainWindow->playButton->geometry().center());
        QCOMPARE(opened, 1);
        WhenModalAppears(closeMenu, 300);
        QTest::mouseClick(mainWindow->settingsButton, Qt::RightButton, {}, QPoint(5, 5));
        RunPostedEvents();
        QVERIFY(!QApplication::activePopupWidget());
        // The count is still 1 from the first click: the settings picture opened no menu.
        QCOMPARE(opened, 1);
    }

    void menuItemRunsItsCommand() {
        AnswerFileDialog({});  // cancel
        mainWindow->openItem->trigger();
        QVERIFY(!mainWindow->Playing());
        mainWindow->aboutItem->trigger();
        QVERIFY(aboutWindow->isVisible());
        // Called directly because the context menu has no item for the settings window.
        mainWindow->SettingsClick();
        QVERIFY(settingsWindow->isVisible());
        mainWindow->playlistItem->trigger();
        QVERIFY(playlistWindow->isVisible());
    }

    // The keys the menu shows work while any window of the program is active and the menu
    // is closed: Play, Pause and Stop only while their item is enabled; no other key acts.
    void shortcutsWorkWhileTheMenuIsClosed() {
        // Shortcuts depend on the active window, so the key is sent only once the window has
        // become active.
        const auto press = [](QWidget* window, QKeyCombination key) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
        };
        // Nothing open yet: Play, Pause and Stop are disabled, and so are their keys.
        for (QKeyCombination k : {Qt::CTRL | Qt::Key_P, Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_S,
                                  Qt::CTRL | Qt::Key_X, QKeyCombination(Qt::Key_O), Qt::ALT | Qt::Key_O})
            press(mainWindow, k);
        // The list also held keys that no menu item shows, such as Ctrl+X and a plain O; those
        // must do nothing either.
        QVERIFY(p_->dev->calls.isEmpty());
        QVERIFY(!playlistWindow->isVisible() && !aboutWindow->isVisible());

        press(mainWindow, Qt::CTRL | Qt::Key_L);
        QVERIFY(playlistWindow->isVisible());
        // From another window of the program as well.
        press(playlistWindow, Qt::CTRL | Qt::Key_A);
        QVERIFY(aboutWindow->isVisible());
        AnswerFileDialog(p_->media("a.mp3"));
        press(aboutWindow, Qt::CTRL | Qt::Key_O);
        // Comparing the whole list also shows that opening the playlist and About windows made no
        // device call.
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + p_->dir.file("a.mp3"), "Play"}));

        // The order matters, as each step starts from the state the last one left. The first
        // Ctrl+K pauses, which disables Pause and Stop, so the next Ctrl+K and Ctrl+S do nothing;
        // Ctrl+P then plays again, and the last Ctrl+S gives Stop followed by Previous.
        const struct {
            QKeyCombination key;
            QStringList calls;
        } steps[] = {
            {Qt::CTRL | Qt::Key_P, {}},  // playing: Play is disabled
            {Qt::CTRL | Qt::Key_K, {"Pause"}},
            {Qt::CTRL | Qt::Key_K, {}},
            {Qt::CTRL | Qt::Key_S, {}},
            {Qt::CTRL | Qt::Key_P, {"Play"}},
            {Qt::CTRL | Qt::Key_S, {"Stop", "Previous"}},
        };
        for (const auto& step : steps) {
            // Cleared before each key, so the comparison sees the calls of that step alone.
            p_->dev->calls.clear();
            press(playlistWindow, step.key);
            QCOMPARE(p_->dev->calls, step.calls);
        }
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void closingAnotherWindowHidesIt() {
        aboutWindow->Show();
        QTest::mouseClick(aboutWindow->closeButton, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!aboutWindow->isVisible());
        QVERIFY(aboutWindow);
        // The window was hidden, not destroyed, so the same object can be shown again, and at its
        // starting position.
        aboutWindow->Show();
        QCOMPARE(aboutWindow->pos(), QPoint(537, 309));
    }
};

// Q_OBJECT in a .cpp file needs the .moc include that follows: it holds the meta-object data
// through which Qt Test finds the private slots to run.
DROVIX_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
