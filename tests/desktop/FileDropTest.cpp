// Files dropped on the program's windows, delivered as the platform delivers a drop:
// drag events to each real window, which Qt hands to the widget under the pointer.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "about/AboutWindow.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "settings/SettingsWindow.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "video/VideoWindow.h"

namespace {

QString Slot(int n) { return playlistWindow->PlaylistSlot(n)->text(); }

ui::SkinWindow* Window(const QString& name) {
    if (name == "main") return mainWindow;
    if (name == "video") return videoWindow;
    if (name == "playlist") return playlistWindow;
    if (name == "about") return aboutWindow;
    return settingsWindow;
}

// Enters, moves over and drops on the window at `at`; whether the window took the drag
// (no "cannot drop" pointer) and the drop.
struct DropResult {
    bool entered = false, moved = false, dropped = false;
};
DropResult Drop(QWidget* window, QMimeData* data, QPoint at) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QWindow* w = window->windowHandle();
    DropResult r;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    r.entered = enter.isAccepted();
    QDragMoveEvent move(at + QPoint(1, 1), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    r.moved = move.isAccepted();
    QDropEvent drop(QPointF(at + QPoint(1, 1)), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    r.dropped = drop.isAccepted();
    return r;
}

}  // namespace

class FileDropTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>();
        QVERIFY(p_->showMain());
        for (ui::SkinWindow* w : {static_cast<ui::SkinWindow*>(videoWindow), static_cast<ui::SkinWindow*>(playlistWindow),
                                  static_cast<ui::SkinWindow*>(aboutWindow), static_cast<ui::SkinWindow*>(settingsWindow)}) {
            w->Show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
    }
    void cleanup() { p_.reset(); }

    // Files dropped on any window, over a picture or a label: all reach the playlist in
    // order, the first plays; a missing one is named in one box.
    void filesDroppedOnEachWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("main, over the Open picture") << "main" << QPoint(40, 45);
        QTest::newRow("video") << "video" << QPoint(200, 200);
        QTest::newRow("playlist, over a slot") << "playlist" << QPoint(20, 20);
        QTest::newRow("about") << "about" << QPoint(30, 30);
        QTest::newRow("settings") << "settings" << QPoint(30, 30);
    }
    void filesDroppedOnEachWindow() {
        QFETCH(QString, window);
        QFETCH(QPoint, at);
        const QString a = p_->media("a b.mp3"), b = p_->media("b.wav"), missing = p_->dir.file("gone.mid");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(missing), QUrl::fromLocalFile(b)});
        const DropResult r = Drop(Window(window), &data, at);
        QVERIFY(r.entered && r.moved && r.dropped);
        QTRY_COMPARE(p_->dev->calls, (QStringList{"Open:" + a, "Play"}));
        QCOMPARE((QStringList{Slot(1), Slot(2), Slot(3)}), (QStringList{b, a, "----"}));
        QTRY_COMPARE(p_->errors.texts, QStringList{"Nelze přečíst:\n" + missing + ": No such file or directory."});
    }

    // Anything but local files is refused at once: the pointer says it cannot drop, and
    // nothing happens.
    void otherDropsAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("remote URI") << "http";
        QTest::newRow("file on another host") << "host";
        QTest::newRow("a file and a remote URI") << "mixed";
        QTest::newRow("encoded NUL") << "nul";
    }
    void otherDropsAreRefused() {
        QFETCH(QString, kind);
        const QString a = p_->media("a.mp3");
        QMimeData data;
        if (kind == "text") data.setText(a);
        if (kind == "http") data.setUrls({QUrl("http://127.0.0.1/a.mp3")});
        if (kind == "host") data.setUrls({QUrl("file://elsewhere/tmp/a.mp3")});
        if (kind == "mixed") data.setUrls({QUrl::fromLocalFile(a), QUrl("https://127.0.0.1/b.mp3")});
        if (kind == "nul") data.setUrls({QUrl(QUrl::fromLocalFile(a).toString() + "%00.txt")});
        const DropResult r = Drop(mainWindow, &data, QPoint(40, 45));
        QVERIFY(!r.entered && !r.moved && !r.dropped);
        RunPostedEvents();  // an accepted drop's work is queued
        QVERIFY(p_->dev->calls.isEmpty());
        QCOMPARE(Slot(1), QStringLiteral("----"));
        QVERIFY(p_->errors.texts.isEmpty());
    }
};

DROVIX_TEST_MAIN(FileDropTest)
#include "FileDropTest.moc"
