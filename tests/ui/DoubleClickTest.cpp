// A double-click is one click: the second press of a double-click runs no command again,
// through the real window set and the toolkit's own double-click detection.
#include <QTest>
#include <QWindow>

#include "playlist/Unit3.h"
#include "settings/Unit5.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"

namespace {
// Two presses and releases in quick succession on `w`'s window, as a window system sends
// them: the toolkit turns the second press into a double-click.
bool DoubleClick(QWidget* w, QPoint at = QPoint(3, 3)) {
    QWidget* window = w->window();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, at));
    return true;
}
void Click(QWidget* w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), QPoint(3, 3)));
}
}  // namespace

class DoubleClickTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void settingsBoxTogglesOnce() {
        Form1->Image7Click();
        QVERIFY(Form5->autoStart);
        QVERIFY(DoubleClick(Form5->Image5));
        QVERIFY(!Form5->autoStart);
        QCOMPARE(Form5->Image5->picture(), Form5->ii->picture());
        // The next click, later, is a click again.
        Click(Form5->Image5);
        QVERIFY(Form5->autoStart);
        QCOMPARE(Form5->Image5->picture(), Form5->ixi->picture());
    }

    void pictureButtonRunsOnce() {
        p_->settings("Set1=0\r\n");  // opened, not played: Play waits
        p_->open(p_->media("a.mp3"));
        QVERIFY(p_->showMain());
        QVERIFY(Form1->Image4->InputEnabled());
        p_->dev->calls.clear();
        QVERIFY(DoubleClick(Form1->Image4));
        QCOMPARE(p_->dev->calls.count("Play"), 1);
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void playlistSlotPlaysOnce() {
        const QString file = p_->media("a.mp3");
        Form1->RecordOpenedFile(file);
        Form3->Show();
        QVERIFY(DoubleClick(Form3->Label1));
        QCOMPARE(p_->dev->calls.filter("Open:").size(), 1);
        QCOMPARE(p_->dev->calls.count("Play"), 1);
    }
};

DROVIX_TEST_MAIN(DoubleClickTest)
#include "DoubleClickTest.moc"
