// Labels measure their text only while they show, and the memo builds its editor only
// when used; what a user sees once a window shows must be as if both were done at once.
#include <QApplication>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "support/TestMain.h"
#include "ui/Label.h"
#include "ui/Memo.h"

class TextWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void autoSizedLabelTakesItsTextsSizeWhenShown() {
        QWidget window;
        window.resize(216, 216);
        auto* label = new ui::Label(&window, QStringLiteral("Grafika:"));
        label->move(8, 48);
        label->SetAutoSize(true);
        // Changes made while hidden all count once it shows.
        label->SetBold(true);
        label->SetUnderline(true);
        label->SetCaption(QStringLiteral("Děkujeme za přízeň!"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->pos(), QPoint(8, 48));
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(label->font().bold() && label->font().underline());

        // A shown label follows a new text at once.
        const int before = label->width();
        label->SetCaption(QStringLiteral("Děkujeme za přízeň! Děkujeme za přízeň!"));
        QVERIFY(label->width() > before);
        QCOMPARE(label->size(), label->sizeHint());
    }

    // File names and server texts that look like markup show as they stand.
    void labelShowsItsTextAsItStands() {
        QWidget window;
        const QString text = QStringLiteral("/home/<i>dir</i>/a &amp; b.mp3");
        auto* label = new ui::Label(&window, text);
        label->SetAutoSize(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // As wide as the text itself (to a pixel of rounding); markup would drop its tags.
        const auto asWideAs = [label](const QString& t) {
            return qAbs(label->width() - label->fontMetrics().horizontalAdvance(t)) <= 1;
        };
        QVERIFY(asWideAs(text));
        label->SetCaption(QStringLiteral("<b>x</b>"));
        QVERIFY(asWideAs(QStringLiteral("<b>x</b>")));
    }

    // A disabled label is drawn in the platform's disabled text colour, not its own.
    void disabledLabelLooksDisabled() {
        QWidget window;
        auto* label = new ui::Label(&window, QStringLiteral("Aktualizace"));
        label->SetUnderline(true);
        label->SetAutoSize(true);
        label->SetFontColor(Qt::red);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto colours = [label] {
            QSet<QRgb> seen;
            const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y) | 0xff000000u);
            return seen;
        };
        const QRgb red = QColor(Qt::red).rgb();
        const QRgb disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText).rgb();
        QVERIFY(disabled != red);
        QVERIFY(colours().contains(red));  // the underline, in the label's own colour
        label->setEnabled(false);
        const QSet<QRgb> off = colours();
        QVERIFY(!off.contains(red));
        QVERIFY(off.contains(disabled));
        QCOMPARE(label->FontColor(), QColor(Qt::red));  // its own colour stays for when it is enabled
        label->setEnabled(true);
        QVERIFY(colours().contains(red));
    }

    void fixedSizeLabelKeepsItsSize() {
        QWidget window;
        auto* label = new ui::Label(&window, QStringLiteral("a text longer than the label"));
        label->setGeometry(8, 128, 40, 18);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        label->SetCaption(QStringLiteral("another text longer than the label"));
        QCOMPARE(label->geometry(), QRect(8, 128, 40, 18));
    }

    void labelShrinksToFitItsRightEdge_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("short") << QStringLiteral("Opakovat") << false;
        QTest::newRow("long") << QStringLiteral("Spustit melodii ihned po jejím otevření, vždy") << true;
    }
    void labelShrinksToFitItsRightEdge() {
        QFETCH(QString, text);
        QFETCH(bool, shrinks);
        QWidget window;
        window.resize(216, 216);
        QFont f = window.font();
        f.setPixelSize(11);
        window.setFont(f);
        auto* label = new ui::Label(&window, text);
        label->move(32, 32);
        label->SetAutoSize(true);
        label->SetFitRight(213);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->font().pixelSize() < 11, shrinks);
        QVERIFY(label->font().pixelSize() >= 8);
        QVERIFY2(label->geometry().right() < 213 || label->font().pixelSize() == 8,
                 qPrintable(QString::number(label->geometry().right())));
        QCOMPARE(label->size(), label->sizeHint());
    }

    void memoHoldsOneEmptyLineUntilTextIsSet() {
        QWidget window;
        auto* memo = new ui::Memo(&window);
        memo->setGeometry(72, 152, 17, 17);
        memo->hide();
        QCOMPARE(memo->document()->blockCount(), 1);
        QCOMPARE(memo->toPlainText(), QString());
        memo->setPlainText(QStringLiteral("1.3\r\nhttp://host/a.exe\r\n"));
        QCOMPARE(memo->document()->blockCount(), 3);
        QCOMPARE(memo->document()->findBlockByNumber(1).text(), QStringLiteral("http://host/a.exe"));
        QVERIFY(memo->isHidden());
    }

    void shownMemoIsAnEditorFillingItsPlace() {
        QWidget window;
        window.resize(216, 216);
        auto* memo = new ui::Memo(&window);
        memo->setGeometry(10, 10, 120, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* editor = memo->findChild<QPlainTextEdit*>();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->geometry(), memo->rect());
        memo->resize(80, 40);
        QCOMPARE(editor->geometry(), memo->rect());
    }
};

DROVIX_TEST_MAIN(TextWidgetsTest)
#include "TextWidgetsTest.moc"
