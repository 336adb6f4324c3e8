// The video window: the panel draws the picture fitted to itself with its aspect ratio
// kept, centred on white, whatever display rectangle the device was given.
#include <QTest>

#include "app/WindowSet.h"
#include "player/MainWindow.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Picture.h"
#include "video/VideoPanel.h"
#include "video/VideoWindow.h"

class VideoWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSetFixture> p_;

private slots:
    void init() { p_ = std::make_unique<WindowSetFixture>(); }
    void cleanup() { p_.reset(); }

    void panelIsTheDeviceDisplay() {
        QCOMPARE(p_->dev->display, static_cast<media::VideoSurface*>(videoWindow->videoPanel));
        QCOMPARE(videoWindow->videoPanel->geometry(), QRect(8, 16, 385, 369));
    }

    void showingSetsTheWindowRectangleAndTheMonitorTakesItBack() {
        videoWindow->Show();
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 400, 400));
        p_->dev->open = true;
        mainWindow->PlaybackTick();
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 275, 165));
    }

    void pictureIsFittedAndCentredOnWhite_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("fitted");  // in the 385 x 369 panel
        QTest::newRow("4:3, as wide as the panel") << QSize(160, 120) << QRect(0, 40, 385, 288);
        QTest::newRow("tall, as high as the panel") << QSize(120, 240) << QRect(100, 0, 184, 369);
        QTest::newRow("small square, scaled up") << QSize(16, 16) << QRect(8, 0, 369, 369);
        QTest::newRow("the panel's own size") << QSize(385, 369) << QRect(0, 0, 385, 369);
        QTest::newRow("larger, scaled down") << QSize(1920, 1080) << QRect(0, 76, 385, 216);
        QTest::newRow("one line") << QSize(2000, 1) << QRect(0, 184, 385, 1);
    }
    void pictureIsFittedAndCentredOnWhite() {
        QFETCH(QSize, frame);
        QFETCH(QRect, fitted);
        const QColor red(200, 30, 30);
        QImage image(frame, QImage::Format_RGB32);
        image.fill(red);
        video::VideoPanel* panel = videoWindow->videoPanel;
        panel->ShowFrame(image);
        QCOMPARE(panel->FittedRect(), fitted);
        // The rectangles the device is given (the main window's at every tick, the video
        // window's when it shows) neither squash nor crop the picture.
        // Last, none at all, with the window shown.
        for (const QRect& requested : {QRect(0, 0, 275, 165), QRect(0, 0, 400, 400), QRect()}) {
            panel->SetPictureRect(requested);
            if (requested.isEmpty()) videoWindow->Show();
            const QImage px = panel->grab().toImage();
            QCOMPARE(px.size(), QSize(385, 369));
            for (QPoint in : {fitted.topLeft(), fitted.topRight(), fitted.bottomLeft(), fitted.bottomRight(),
                              fitted.center()})
                QCOMPARE(QColor(px.pixel(in)), red);
            for (QPoint out : {fitted.topLeft() - QPoint(1, 1), fitted.bottomRight() + QPoint(1, 1),
                               QPoint(fitted.left() - 1, fitted.center().y()),
                               QPoint(fitted.center().x(), fitted.bottom() + 1)}) {
                if (!px.rect().contains(out)) continue;
                QCOMPARE(QColor(px.pixel(out)), QColor(Qt::white));
            }
        }
        panel->ClearPicture();
        QVERIFY(panel->FittedRect().isEmpty());
        QCOMPARE(QColor(panel->grab().toImage().pixel(fitted.center())), QColor(Qt::white));
    }

    void closingTheWindowLeavesPlaybackAlone() {
        p_->dev->open = true;
        p_->dev->mode = media::MediaMode::Playing;
        videoWindow->Show();
        QTest::mouseClick(videoWindow->closeButton, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!videoWindow->isVisible());
        QCOMPARE(p_->dev->mode, media::MediaMode::Playing);
        QVERIFY(p_->dev->calls.isEmpty());
    }
};

DROVIX_TEST_MAIN(VideoWindowTest)
#include "VideoWindowTest.moc"
