// The one program-wide skin cursor: load order at start, failed loads, link cursor,
// program folders named in any encoding, and costly files at the cursor paths.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "about/AboutWindow.h"
#include "app/WindowSet.h"
#include "platform/ProgramDir.h"
#include "player/MainWindow.h"
#include "support/ByteTree.h"
#include "support/CursorBombs.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"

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
QString Source() { return QString::fromStdString(ui::SkinCursorSource()); }
QImage ParseCursor(const QString& name) {
    const auto c = platform::ParseCursorFile(ProjectCursor(name));
    return c ? c->frames[0].image : QImage();
}

using bytetree::MakeFile;
using bytetree::RemoveTree;
using bytetree::TreeRemover;

// Peak resident memory of a running process, in MiB.
double PeakMiB(qint64 pid) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}
}  // namespace

class SkinCursorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>(WindowSetFixture::Later{});
        QVERIFY(!ProjectCursor("cursor.cur").isEmpty());
    }
    void cleanup() { p_.reset(); }

    void settingsWindowsFileIsInForceAtStart() {
        p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        p_->dir.write("C/cursor.cur", ProjectCursor("cursor_small.cur"));
        p_->start();
        QCOMPARE(Source(), p_->dir.file("C/windows/cursor.cur"));
        QVERIFY(ui::SkinCursor() && !ui::SkinCursor()->animated());
    }

    void failedLastLoadLeavesTheDefaultArrow() {
        // Only the video and playlist windows' file exists: their loads succeed, the
        // settings window's load after them fails and empties the slot.
        p_->dir.write("C/cursor.cur", ProjectCursor("cursor_small.cur"));
        p_->start();
        QCOMPARE(ui::SkinCursor(), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        // A later load from a readable file brings a skin cursor back.
        p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        mainWindow->BackgroundMouseMove();
        QCOMPARE(Source(), p_->dir.file("C/windows/cursor.cur"));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    }

    void damagedFileIsNoCursorAndNoMessage() {
        p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur").left(40));
        p_->start();
        mainWindow->BackgroundMouseMove();
        QCOMPARE(ui::SkinCursor(), nullptr);
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void backgroundBringsThePlainCursorBackAfterTheLinkCursor() {
        p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        p_->dir.write("C/windows/cursorwww.ani", ProjectCursor("cursorwww.ani"));
        p_->start();
        mainWindow->show();
        aboutWindow->Show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
        QVERIFY(QTest::qWaitForWindowExposed(aboutWindow));
        MoveOver(aboutWindow->graphicsLink);
        QCOMPARE(Source(), p_->dir.file("C/windows/cursorwww.ani"));
        QVERIFY(ui::SkinCursor()->animated());
        MoveOver(mainWindow->background);
        QCOMPARE(Source(), p_->dir.file("C/windows/cursor.cur"));
        QVERIFY(!ui::SkinCursor()->animated());
    }

    void changedFileShowsAtTheNextMovement() {
        // Every movement reads the file again: a file replaced in place shows at once, and
        // one read unchanged leaves the cursor shown as it is.
        p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
        p_->start();
        mainWindow->BackgroundMouseMove();
        const QImage first = ui::SkinCursor()->frames[0].image;
        const qint64 shown = QGuiApplication::overrideCursor()->pixmap().cacheKey();
        mainWindow->BackgroundMouseMove();
        QCOMPARE(QGuiApplication::overrideCursor()->pixmap().cacheKey(), shown);
        const struct {
            const char* name;
            QByteArray file;
        } changes[] = {
            {"another picture", ProjectCursor("cursor_small.cur")},
            {"another hot spot", [] {
                 QByteArray b = ProjectCursor("cursor.cur");
                 b[10] = char(b[10] + 1);  // the first entry's hot spot x
                 return b;
             }()},
        };
        for (const auto& k : changes) {
            p_->dir.write("C/windows/cursor.cur", ProjectCursor("cursor.cur"));
            mainWindow->BackgroundMouseMove();
            p_->dir.write("C/windows/cursor.cur", k.file);
            const auto expected = platform::ParseCursorFile(k.file);
            QVERIFY2(expected, k.name);
            mainWindow->BackgroundMouseMove();
            QVERIFY2(ui::SkinCursor()->frames[0].image == expected->frames[0].image, k.name);
            QVERIFY2(ui::SkinCursor()->frames[0].hotSpot == expected->frames[0].hotSpot, k.name);
            const QCursor* now = QGuiApplication::overrideCursor();
            QVERIFY2(now->hotSpot() == expected->frames[0].hotSpot, k.name);
            QVERIFY2(now->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == expected->frames[0].image, k.name);
        }
        QVERIFY(first != ParseCursor("cursor_small.cur"));
    }

    void programFolderNamedInLatin1() {
        // "é" as one Latin-1 byte: not UTF-8, so a round trip through text would lose it.
        QTemporaryDir base;
        const std::string root = base.path().toStdString() + "/P\xE9" "ehr\xE1" "va\xE8/";
        const TreeRemover remover{root};
        QVERIFY(MakeFile(root + "C/windows/cursor.cur", ProjectCursor("cursor.cur"), 0755));
        QVERIFY(MakeFile(root + "C/windows/cursorwww.ani", ProjectCursor("cursorwww.ani"), 0755));
        QVERIFY(MakeFile(root + "C/cursor.cur", ProjectCursor("cursor_small.cur"), 0755));
        p_->dir.pointAt(root);
        p_->start();
        QCOMPARE(QByteArray::fromStdString(ui::SkinCursorSource()), QByteArray::fromStdString(root + "C/windows/cursor.cur"));
        QVERIFY(ui::SkinCursor() && !ui::SkinCursor()->animated());
        MoveOver(aboutWindow->graphicsLink);
        QCOMPARE(QByteArray::fromStdString(ui::SkinCursorSource()), QByteArray::fromStdString(root + "C/windows/cursorwww.ani"));
        QVERIFY(ui::SkinCursor() && ui::SkinCursor()->animated());
    }

    void bombsAtEveryCursorPathInTheWindowSet() {
        // The settings window's file, in force at start, carries gigabytes of side chunks
        // around a good picture; the other paths hold animations that fail late.
        p_->dir.write("C/windows/cursor.cur", cursorbombs::TextBombCursor());
        p_->dir.write("C/windows/cursorwww.ani", cursorbombs::LateFailingAnimation());
        p_->dir.write("C/cursor.cur", cursorbombs::LateFailingAnimation());
        p_->start();
        QCOMPARE(Source(), p_->dir.file("C/windows/cursor.cur"));
        QVERIFY(ui::SkinCursor());
        QCOMPARE(ui::SkinCursor()->frames[0].image.pixel(30, 31), cursorbombs::BombPicture().pixel(30, 31));
        MoveOver(aboutWindow->graphicsLink);
        QCOMPARE(ui::SkinCursor(), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        MoveOver(mainWindow->background);
        QCOMPARE(Source(), p_->dir.file("C/windows/cursor.cur"));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void realProgramStartsAtOnceWithBombsAtEveryCursorPath() {
        // The program itself on an X server of its own, from a program folder that holds
        // the bombs at all its cursor paths.
        const QString program = QCoreApplication::applicationDirPath() + "/../../drovix";
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QTemporaryDir folder;
        const QString installed = folder.filePath("drovix");
        QVERIFY(QFile::copy(program, installed));
        auto write = [&](const QString& name, const QByteArray& bytes) {
            return MakeFile(folder.filePath(name).toStdString(), bytes, 0755);
        };
        QVERIFY(write("C/windows/cursor.cur", cursorbombs::TextBombCursor()));
        QVERIFY(write("C/windows/cursorwww.ani", cursorbombs::LateFailingAnimation()));
        QVERIFY(write("C/cursor.cur", cursorbombs::LateFailingAnimation()));

        QProcess xserver;
        xserver.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY2(xserver.waitForStarted(10000), "Xvfb did not start");
        QByteArray number;
        for (int i = 0; i < 200 && !number.endsWith('\n'); ++i) {
            xserver.waitForReadyRead(100);
            number += xserver.readAllStandardOutput();
        }
        QVERIFY2(number.endsWith('\n'), "Xvfb gave no display");
        const QString display = ":" + QString::fromLatin1(number.trimmed());

        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess player;
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        player.start(installed, {});
        QVERIFY(player.waitForStarted(10000));
        // The main window, 275 x 165 at its fixed place and mapped, as the X server sees it.
        auto xwininfo = [&](const QStringList& args) {
            QProcess p;
            p.start("xwininfo", QStringList{"-display", display} + args);
            p.waitForFinished(5000);
            return p.readAllStandardOutput();
        };
        bool shown = false;
        while (!shown && player.state() == QProcess::Running && clock.elapsed() < 20000) {
            for (const QByteArray& line : xwininfo({"-root", "-tree"}).split('\n'))
                if (line.contains("275x165+384+283"))
                    shown = shown || xwininfo({"-id", QString::fromLatin1(line.trimmed().split(' ').front())})
                                         .contains("IsViewable");
            if (!shown) QTest::qWait(50);
        }
        const qint64 shownAfterMs = clock.elapsed();
        const double peak = PeakMiB(player.processId());
        const bool running = player.state() == QProcess::Running;
        player.kill();
        player.waitForFinished(5000);
        xserver.kill();
        xserver.waitForFinished(5000);
        qInfo("main window shown after %lld ms, peak resident memory %.1f MiB", shownAfterMs, peak);
        QVERIFY2(running, "the program ended");
        QVERIFY2(shown, "the main window did not show within 20 s");
        QVERIFY2(peak > 0 && peak < 400, qPrintable(QString("%1 MiB").arg(peak)));
    }
};

DROVIX_TEST_MAIN(SkinCursorTest)
#include "SkinCursorTest.moc"
