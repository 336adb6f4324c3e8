// The playlist window: recording opened files and playing a slot.
#include <QTest>

#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "playlist/PlaylistWindow.h"
#include "support/Helpers.h"
#include "support/Strip.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Picture.h"
#include "video/VideoWindow.h"

namespace {
QStringList SlotTexts() {
    QStringList t;
    for (int n = 1; n <= 8; ++n) t << playlistWindow->PlaylistSlot(n)->text();
    return t;
}
QList<bool> RedSlots() {
    QList<bool> r;
    for (int n = 1; n <= 8; ++n) r << (playlistWindow->PlaylistSlot(n)->FontColor() == QColor(Qt::red));
    return r;
}
}  // namespace

class PlaylistWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

    QString media(const QString& name) { return p_->media(name); }
    void open(const QString& file) { p_->open(file); }
    void clickSlot(int n) { QTest::mouseClick(playlistWindow->PlaylistSlot(n), Qt::LeftButton, {}, QPoint(4, 4)); }

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void slotNumbersOutsideOneToEightAnswerTheHiddenLabel() {
        for (int n = 1; n <= 8; ++n) QVERIFY(playlistWindow->PlaylistSlot(n) != playlistWindow->otherSlot);
        for (int n : {0, -1, 9, 1000}) QCOMPARE(playlistWindow->PlaylistSlot(n), playlistWindow->otherSlot);
        QVERIFY(!playlistWindow->otherSlot->isVisible());
        QCOMPARE(playlistWindow->slot3->height(), 17);
        QCOMPARE(playlistWindow->slot8->geometry(), QRect(8, 128, 249, 18));
    }

    void nineOpensLeaveTheNewestEightNewestFirstAndRed() {
        QStringList names;
        for (int i = 1; i <= 9; ++i) {
            names.prepend(media(QStringLiteral("t%1.mp3").arg(i)));
            open(names.front());
            if (i == 3) {
                QCOMPARE(SlotTexts().mid(0, 3), names);
                QCOMPARE(SlotTexts().mid(3), QStringList(5, playlist::kEmptySlot));
            }
        }
        QCOMPARE(SlotTexts(), names.mid(0, 8));
        QCOMPARE(RedSlots(), (QList<bool>{true, false, false, false, false, false, false, false}));
    }

    void sameFileTwiceFillsTwoSlots() {
        const QString f = media("a.mp3");
        open(f);
        open(f);
        QCOMPARE(SlotTexts().mid(0, 3), (QStringList{f, f, playlist::kEmptySlot}));
    }

    void refusedFileStillStandsInSlotOne() {
        const QString bad = media("bad.mp3");
        p_->dev->refused.insert(bad.toStdString());
        open(bad);
        QCOMPARE(playlistWindow->slot1->text(), bad);
        QVERIFY(RedSlots().front());
        QCOMPARE(p_->errors.texts, QStringList{"Cannot open."});
    }

    void cancelledDialogLeavesTheSlots() {
        open(media("a.mp3"));
        const QStringList before = SlotTexts();
        open({});
        QCOMPARE(SlotTexts(), before);
    }

    void clickOnAnEmptySlotChangesNothing() {
        open(media("a.mp3"));
        mainWindow->PauseClick();  // paused, monitor off
        const QStringList calls = p_->dev->calls;
        clickSlot(2);
        QCOMPARE(p_->dev->calls, calls);
        QCOMPARE(RedSlots().front(), true);
        QVERIFY(!mainWindow->Playing());
    }

    void selectingPlaysAtOnceIgnoringTheStartOption() {
        p_->dir.write("settings.ini", "[?]\nSet1=0\n");
        const QString a = media("a.mp3"), b = media("b.mp3");
        open(a);
        open(b);
        p_->dev->length = strip::LengthOfSpan(100);
        mainWindow->strip.frame = strip::kBands / 2 + 3;
        clickSlot(2);
        QCOMPARE(p_->dev->calls.mid(p_->dev->calls.size() - 2), (QStringList{"Open:" + a, "Play"}));
        QCOMPARE(RedSlots().mid(0, 2), (QList<bool>{false, true}));
        QCOMPARE(SlotTexts().mid(0, 2), (QStringList{b, a}));  // entries never move
        QVERIFY(mainWindow->Playing());
        QVERIFY(mainWindow->pauseButton->InputEnabled() && !mainWindow->playButton->InputEnabled());
        QCOMPARE(mainWindow->strip.frame, 1);
        QCOMPARE(mainWindow->strip.span, 100);
        QVERIFY(!videoWindow->isVisible());
    }

    void videoNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("video");
        QTest::newRow("clip.avi") << "clip.avi" << true;
        QTest::newRow("CLIP.AVI") << "CLIP.AVI" << true;
        QTest::newRow("clip.Avi") << "clip.Avi" << false;
        QTest::newRow("xavi") << "xavi" << true;
        QTest::newRow("wMV") << "wMV" << false;
        QTest::newRow("WMV") << "WMV" << true;
        QTest::newRow("vi") << "vi" << false;
        QTest::newRow("movie.wmv") << "movie.wmv" << true;
        QTest::newRow("song.mp3") << "song.mp3" << false;
    }
    void videoNames() {
        QFETCH(QString, name);
        QFETCH(bool, video);
        QCOMPARE(playlist::IsVideoName(name), video);
    }

    void failedSelectionKeepsColoursShowsVideoWindowAndClosesOldMedium() {
        const QString ok = media("a.mp3"), clip = media("gone.avi");
        open(clip);
        open(ok);
        QVERIFY(mainWindow->Playing());
        p_->dev->refused.insert(clip.toStdString());
        clickSlot(2);
        QCOMPARE(p_->errors.texts, QStringList{"Cannot open."});
        QCOMPARE(RedSlots().mid(0, 2), (QList<bool>{false, true}));
        QVERIFY(videoWindow->isVisible());
        QVERIFY(!p_->dev->open);
        QVERIFY(mainWindow->pauseButton->InputEnabled());  // controls as they were
    }
};

DROVIX_TEST_MAIN(PlaylistWindowTest)
#include "PlaylistWindowTest.moc"
