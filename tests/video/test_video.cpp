// The video window: the panel draws the picture scaled into the display rectangle
// from its top-left corner, clipped, on white.
#include <QTest>

#include "app/WindowSet.h"
#include "player/Unit1.h"
#include "support/FakePlayer.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "ui/Picture.h"
#include "video/Unit2.h"
#include "video/VideoPanel.h"

class VideoTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FakePlayer> p_;

private slots:
    void init() { p_ = std::make_unique<FakePlayer>(); }
    void cleanup() { p_.reset(); }

    void panelIsTheDeviceDisplay() {
        QCOMPARE(p_->dev->display, static_cast<media::VideoSurface*>(Form2->Panel1));
        QCOMPARE(Form2->Panel1->geometry(), QRect(8, 16, 385, 369));
    }

    void showingSetsTheWindowRectangleAndTheMonitorTakesItBack() {
        Form2->Show();
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 400, 400));
        p_->dev->open = true;
        Form1->Timer1Timer();
        QCOMPARE(p_->dev->displayRect, QRect(0, 0, 275, 165));
    }

    void pictureFillsTheRectangleAndWhiteBeyond() {
        QImage frame(160, 120, QImage::Format_RGB32);
        frame.fill(QColor(200, 30, 30));
        Form2->Panel1->ShowFrame(frame);
        Form2->Panel1->SetPictureRect(QRect(0, 0, 275, 165));
        for (bool shown : {false, true}) {
            if (shown) Form2->Show();
            const QImage px = Form2->Panel1->grab().toImage();
            QCOMPARE(px.size(), QSize(385, 369));
            QCOMPARE(QColor(px.pixel(0, 0)), QColor(200, 30, 30));
            QCOMPARE(QColor(px.pixel(274, 164)), QColor(200, 30, 30));
            QCOMPARE(QColor(px.pixel(275, 10)), QColor(Qt::white));
            QCOMPARE(QColor(px.pixel(10, 165)), QColor(Qt::white));
            QCOMPARE(QColor(px.pixel(384, 368)), QColor(Qt::white));
        }
        // The window's own rectangle is larger than the panel: clipped at the panel's edge.
        Form2->Panel1->SetPictureRect(QRect(0, 0, 400, 400));
        const QImage px = Form2->Panel1->grab().toImage();
        QCOMPARE(QColor(px.pixel(384, 368)), QColor(200, 30, 30));
        Form2->Panel1->ClearPicture();
        QCOMPARE(QColor(Form2->Panel1->grab().toImage().pixel(10, 10)), QColor(Qt::white));
    }

    void closingTheWindowLeavesPlaybackAlone() {
        p_->dev->open = true;
        p_->dev->mode = media::MediaMode::Playing;
        Form2->Show();
        QTest::mouseClick(Form2->Image2, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!Form2->isVisible());
        QCOMPARE(p_->dev->mode, media::MediaMode::Playing);
        QVERIFY(p_->dev->calls.isEmpty());
    }
};

DROVIX_TEST_MAIN(VideoTest)
#include "test_video.moc"
