// A double-click is one click: the second press of a double-click runs no command again,
// through the real window set and the toolkit's own double-click detection.
#include <QTest>
#include <QWindow>

#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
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
        mainWindow->SettingsClick();
        QVERIFY(settingsWindow->On(settings::kStartOption));
        QVERIFY(DoubleClick(settingsWindow->Box(settings::kStartOption)));
        QVERIFY(!settingsWindow->On(settings::kStartOption));
        QCOMPARE(settingsWindow->Box(settings::kStartOption)->picture(), settingsWindow->Box(settings::kStartOption)->OffLook());
        // The next click, later, is a click again.
        Click(settingsWindow->Box(settings::kStartOption));
        QVERIFY(settingsWindow->On(settings::kStartOption));
        QCOMPARE(settingsWindow->Box(settings::kStartOption)->picture(), settingsWindow->Box(settings::kStartOption)->OnLook());
    }

    void pictureButtonRunsOnce() {
        p_->settings("Set1=0\r\n");  // opened, not played: Play waits
        p_->open(p_->media("a.mp3"));
        QVERIFY(p_->showMain());
        QVERIFY(mainWindow->playButton->InputEnabled());
        p_->dev->calls.clear();
        QVERIFY(DoubleClick(mainWindow->playButton));
        QCOMPARE(p_->dev->calls.count("Play"), 1);
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void playlistSlotPlaysOnce() {
        const QString file = p_->media("a.mp3");
        mainWindow->RecordOpenedFile(file);
        playlistWindow->Show();
        QVERIFY(DoubleClick(playlistWindow->slot1));
        QCOMPARE(p_->dev->calls.filter("Open:").size(), 1);
        QCOMPARE(p_->dev->calls.count("Play"), 1);
    }
};

DROVIX_TEST_MAIN(DoubleClickTest)
#include "DoubleClickTest.moc"
