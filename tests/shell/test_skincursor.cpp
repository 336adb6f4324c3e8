// The one program-wide skin cursor: load order at start, failed loads, link cursor.
#include <QTest>

#include "about/Unit4.h"
#include "app/SkinCursor.h"
#include "app/WindowSet.h"
#include "player/Unit1.h"
#include "support/FakeMediaDevice.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {
QByteArray ProjectCursor(const QString& name) {
    QFile f(QStringLiteral(DROVIX_SOURCE_DIR "/skins/cursors/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Pointer movement delivered to the widget itself, as the window system would.
void MoveOver(QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
QString Source() { return QString::fromStdString(SkinCursorSource()); }
}  // namespace

class SkinCursorTest : public QObject {
    Q_OBJECT
    TempProgramDir* dir_ = nullptr;

private slots:
    void init() {
        dir_ = new TempProgramDir;
        QVERIFY(!ProjectCursor("cursor.cur").isEmpty());
    }
    void cleanup() {
        DestroyWindowSet();
        delete dir_;
    }

    void settingsWindowsFileIsInForceAtStart() {
        dir_->write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        dir_->write("C/cursor.cur", ProjectCursor("cursor_small.cur"));
        CreateWindowSet(std::make_unique<FakeMediaDevice>());
        QCOMPARE(Source(), dir_->file("C/windows/cursor.cur"));
        QVERIFY(SkinCursor() && !SkinCursor()->animated());
    }

    void failedLastLoadLeavesTheDefaultArrow() {
        // Only the video and playlist windows' file exists: their loads succeed, the
        // settings window's load after them fails and empties the slot.
        dir_->write("C/cursor.cur", ProjectCursor("cursor_small.cur"));
        CreateWindowSet(std::make_unique<FakeMediaDevice>());
        QCOMPARE(SkinCursor(), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        // A later load from a readable file brings a skin cursor back.
        dir_->write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        Form1->Image2MouseMove();
        QCOMPARE(Source(), dir_->file("C/windows/cursor.cur"));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    }

    void damagedFileIsNoCursorAndNoMessage() {
        ErrorBoxRecorder errors;
        dir_->write("C/windows/cursor.cur", ProjectCursor("cursor.cur").left(40));
        CreateWindowSet(std::make_unique<FakeMediaDevice>());
        Form1->Image2MouseMove();
        QCOMPARE(SkinCursor(), nullptr);
        QVERIFY(errors.texts.isEmpty());
    }

    void backgroundBringsThePlainCursorBackAfterTheLinkCursor() {
        dir_->write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        dir_->write("C/windows/cursorwww.ani", ProjectCursor("cursorwww.ani"));
        CreateWindowSet(std::make_unique<FakeMediaDevice>());
        Form1->show();
        Form4->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        MoveOver(Form4->Label4);
        QCOMPARE(Source(), dir_->file("C/windows/cursorwww.ani"));
        QVERIFY(SkinCursor()->animated());
        MoveOver(Form1->Image2);
        QCOMPARE(Source(), dir_->file("C/windows/cursor.cur"));
        QVERIFY(!SkinCursor()->animated());
    }
};

DROVIX_TEST_MAIN(SkinCursorTest)
#include "test_skincursor.moc"
