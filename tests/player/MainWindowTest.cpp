// The main window as a surface: layout, picture buttons, hints, the context menu.
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/WindowSet.h"
#include "about/Unit4.h"
#include "player/Form1Layout.h"
#include "player/Unit1.h"
#include "playlist/Unit3.h"
#include "settings/Unit5.h"
#include "video/Unit2.h"
#include "support/WindowSetFixture.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/SkinWindow.h"

class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>();
        QVERIFY(p_->showMain());
    }
    void cleanup() { p_.reset(); }

    void layoutAfterCreation() {
        QCOMPARE(Form1->geometry(), QRect(384, 283, 275, 165));
        const struct {
            QWidget* w;
            QRect r;
        } table[] = {
            {Form1->Image2, {0, 0, 275, 165}},    {Form1->Image16, {243, 2, 15, 11}},
            {Form1->Image15, {258, 2, 15, 11}},   {Form1->Image3, {36, 40, 56, 22}},
            {Form1->Image17, {2, 144, 26, 19}},   {Form1->Image6, {92, 92, 18, 18}},
            {Form1->Image4, {126, 92, 20, 18}},   {Form1->Image5, {161, 92, 18, 18}},
            {Form1->Panel1, {100, 128, 68, 15}},  {Form1->Image7, {184, 40, 56, 22}},
            {Form1->Image18, {0, 0, 68, player::kBands * player::kBandHeight}},
        };
        for (const auto& row : table) QCOMPARE(row.w->geometry(), row.r);
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 275, 165));
        QCOMPARE(StripFrame, 1);
        QCOMPARE(FrameSpan, 0);
        QVERIFY(!Form1->Timer1->isActive());
        QCOMPARE(Form1->Timer1->interval(), 1);
    }

    void onlyMainWindowShowsAtStart() {
        QVERIFY(Form1->isVisible());
        for (QWidget* w : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3),
                           static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form5)}) {
            QVERIFY(w);
            QVERIFY(!w->isVisible());
            QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        }
        QCOMPARE(Form2->geometry(), QRect(171, 247, 400, 400));
        QCOMPARE(Form3->geometry(), QRect(226, 205, 275, 182));
        QCOMPARE(Form4->geometry(), QRect(537, 309, 216, 216));
        QCOMPARE(Form5->geometry(), QRect(552, 354, 216, 216));
    }

    void transportControlsStartDisabledInPictureAndMenu() {
        QVERIFY(Form1->Image3->InputEnabled());
        for (auto* p : {Form1->Image4, Form1->Image5, Form1->Image6}) QVERIFY(!p->InputEnabled());
        for (auto* a : {Form1->Pehrt1, Form1->Zastavit1, Form1->Pauza1}) QVERIFY(!a->isEnabled());
        for (auto* a : {Form1->Otevrit1, Form1->ZobrazitPlayList1, Form1->About1, Form1->Konec1})
            QVERIFY(a->isEnabled());
    }

    void menuItemsInOrder() {
        QStringList captions, shortcuts;
        for (QAction* a : Form1->PopupMenu1->actions()) {
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            shortcuts << a->shortcut().toString();
        }
        QCOMPARE(captions, (QStringList{"Otevrit", "-", "Prehrat", "Zastavit", "Pauza", "-", "Zobrazit PlayList",
                                        "-", "About", "-", "Konec"}));
        QCOMPARE(shortcuts, (QStringList{"Ctrl+O", "", "Ctrl+P", "Ctrl+S", "Ctrl+K", "", "Ctrl+L", "", "Ctrl+A",
                                         "", ""}));
    }

    void pressCopiesPressedPictureReleaseOutsideRunsNothing() {
        Form1->SetHaltedControls();  // Play enabled
        p_->dev->open = true;
        const QImage released = Form1->Image14->picture();
        QTest::mousePress(Form1->Image4, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Form1->Image4->picture(), Form1->Image13->picture());
        // The button keeps the mouse: the release outside still reaches it.
        QTest::mouseRelease(Form1->Image4, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(Form1->Image4->picture(), released);
        QVERIFY(!p_->dev->calls.contains("Play"));
        // A real click plays, and the released picture is back.
        QTest::mouseClick(Form1->Image4, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(p_->dev->calls.contains("Play"));
        QCOMPARE(Form1->Image4->picture(), released);
    }

    void commandRunsBeforeReleasedPictureIsCopiedIn() {
        Form1->SetHaltedControls();
        p_->dev->open = true;
        QImage seenDuringCommand;
        auto conn = connect(Form1->Image4, &ui::Picture::Click, this,
                            [&] { seenDuringCommand = Form1->Image4->picture(); });
        QTest::mouseClick(Form1->Image4, Qt::LeftButton, {}, QPoint(5, 5));
        disconnect(conn);
        QCOMPARE(seenDuringCommand, Form1->Image13->picture());
    }

    void disabledPictureLetsMouseThroughButKeepsItsHint() {
        const QPoint onPlay = Form1->Image4->geometry().center();
        QCOMPARE(Form1->childAt(onPlay), Form1->Image2);
        QCOMPARE(ui::HintWidgetAt(Form1, onPlay), Form1->Image4);
        QCOMPARE(ui::HintWidgetAt(Form1, Form1->Image3->geometry().center()), nullptr);
        QCOMPARE(Form1->Image4->toolTip(), QStringLiteral("Přehrát"));
        Form1->SetPlayingControls();
        QCOMPARE(Form1->childAt(Form1->Image5->geometry().center()), Form1->Image5);
    }

    void rightClickOpensMenuExceptOverSettingsPicture() {
        int opened = 0;
        auto closeMenu = [&opened](QWidget* w) {
            if (qobject_cast<QMenu*>(w)) {
                ++opened;
                w->close();
            }
        };
        // Over the disabled Play button the background takes the release and opens the menu.
        WhenModalAppears(closeMenu, 1000);
        QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, Form1->Image4->geometry().center());
        QCOMPARE(opened, 1);
        WhenModalAppears(closeMenu, 300);
        QTest::mouseClick(Form1->Image7, Qt::RightButton, {}, QPoint(5, 5));
        RunPostedEvents();
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(opened, 1);
    }

    void menuItemRunsItsCommand() {
        AnswerFileDialog({});  // cancel
        Form1->Otevrit1->trigger();
        QVERIFY(!Form1->Timer1->isActive());
        Form1->About1->trigger();
        QVERIFY(Form4->isVisible());
        Form1->Image7Click();
        QVERIFY(Form5->isVisible());
        Form1->ZobrazitPlayList1->trigger();
        QVERIFY(Form3->isVisible());
    }

    // The keys the menu shows work while any window of the program is active and the menu
    // is closed: Play, Pause and Stop only while their item is enabled; no other key acts.
    void shortcutsWorkWhileTheMenuIsClosed() {
        const auto press = [](QWidget* window, QKeyCombination key) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
        };
        // Nothing open yet: Play, Pause and Stop are disabled, and so are their keys.
        for (QKeyCombination k : {Qt::CTRL | Qt::Key_P, Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_S,
                                  Qt::CTRL | Qt::Key_X, QKeyCombination(Qt::Key_O), Qt::ALT | Qt::Key_O})
            press(Form1, k);
        QVERIFY(p_->dev->calls.isEmpty());
        QVERIFY(!Form3->isVisible() && !Form4->isVisible());

        press(Form1, Qt::CTRL | Qt::Key_L);
        QVERIFY(Form3->isVisible());
        // From another window of the program as well.
        press(Form3, Qt::CTRL | Qt::Key_A);
        QVERIFY(Form4->isVisible());
        AnswerFileDialog(p_->media("a.mp3"));
        press(Form4, Qt::CTRL | Qt::Key_O);
        QCOMPARE(p_->dev->calls, (QStringList{"Open:" + p_->dir.file("a.mp3"), "Play"}));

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
            p_->dev->calls.clear();
            press(Form3, step.key);
            QCOMPARE(p_->dev->calls, step.calls);
        }
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void closingAnotherWindowHidesIt() {
        Form4->Show();
        QTest::mouseClick(Form4->Image2, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form4);
        Form4->Show();
        QCOMPARE(Form4->pos(), QPoint(537, 309));
    }
};

DROVIX_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
