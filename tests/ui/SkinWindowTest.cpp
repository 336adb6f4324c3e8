// Where a window stands: at its fixed place where that fits the screen's available area,
// else moved just enough to lie inside it.
#include <QTest>

#include "ui/SkinWindow.h"

// Each data row gives a wanted rectangle, an available area and the expected top left corner. The
// check is plain rectangle arithmetic, so no window is opened.
class SkinWindowTest : public QObject {
    Q_OBJECT
private slots:
    void fitsIntoTheAvailableArea_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("at");
        const QRect screen(0, 0, 800, 600);
        QTest::newRow("fits") << QRect(552, 354, 216, 216) << screen << QPoint(552, 354);
        // 584 + 216 = 800 and 384 + 216 = 600: lying flush against the right and bottom edges
        // counts as inside, so nothing moves.
        QTest::newRow("touches the corner") << QRect(584, 384, 216, 216) << screen << QPoint(584, 384);
        QTest::newRow("past the bottom") << QRect(171, 247, 400, 400) << screen << QPoint(171, 200);
        QTest::newRow("past the right") << QRect(700, 10, 216, 216) << screen << QPoint(584, 10);
        QTest::newRow("past both") << QRect(700, 500, 216, 216) << screen << QPoint(584, 384);
        QTest::newRow("left of it") << QRect(-30, 10, 216, 216) << screen << QPoint(0, 10);
        QTest::newRow("under a top panel") << QRect(384, 10, 275, 165) << QRect(0, 30, 800, 570) << QPoint(384, 30);
        QTest::newRow("above a bottom panel") << QRect(171, 247, 400, 400) << QRect(0, 0, 800, 560) << QPoint(171, 160);
        // The area need not start at 0: its right edge is 1024 + 1000 = 2024, so x becomes 2024 -
        // 216 = 1808.
        QTest::newRow("second screen") << QRect(1900, 100, 216, 216) << QRect(1024, 0, 1000, 700)
                                       << QPoint(1808, 100);
        // Aligning the bottom edge would give 600 - 700 = -100; the top edge takes precedence, so
        // y ends at 0.
        QTest::newRow("taller than the area: top edge in") << QRect(10, 50, 216, 700) << screen << QPoint(10, 0);
    }
    void fitsIntoTheAvailableArea() {
        QFETCH(QRect, wanted);
        QFETCH(QRect, area);
        QFETCH(QPoint, at);
        QCOMPARE(ui::FitInto(wanted, area), at);
    }
};

QTEST_APPLESS_MAIN(SkinWindowTest)
#include "SkinWindowTest.moc"
