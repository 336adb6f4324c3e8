// Text from files as the bus and the sound server get it: controls, bidi formatting and
// broken UTF-8 out, length capped at a character boundary.
#include <QTest>

#include "platform/CleanText.h"

// Feeds byte strings to platform::CleanText and compares what comes back byte for byte. Each row
// pairs an input with its expected output, and one further test checks the length cap with inputs
// too big for a table. The tests share no state, so they can run in any order.
class CleanTextTest : public QObject {
    Q_OBJECT

private slots:
    void cleaned_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("clean");
        QTest::newRow("plain Czech") << QByteArray("Noční píseň") << QByteArray("Noční píseň");
        QTest::newRow("terminal escape") << QByteArray("a\x1b]0;pwned\x07\x1b[31mred") << QByteArray("a]0;pwned[31mred");
        QTest::newRow("lines and tabs become blanks") << QByteArray("one\ntwo\r\tthree") << QByteArray("one two  three");
        // The length is explicit because the text holds a NUL; 9 is its eight bytes plus the
        // literal's own terminator, also dropped. The literal is split since c and d would extend
        // the hex escapes.
        QTest::newRow("NUL, DEL and C1") << QByteArray("a\0b\x7f" "c\xc2\x9b" "d", 9) << QByteArray("abcd");
        QTest::newRow("bidi override") << QByteArray("\u202eevil\u202d3pm.exe") << QByteArray("evil3pm.exe");
        QTest::newRow("isolates and marks") << QByteArray("\u2066a\u2069\u200e\u200fb\u061c") << QByteArray("ab");
        QTest::newRow("line separators") << QByteArray("a\u2028b\u2029c") << QByteArray("a b c");
        // One U+FFFD per bad byte: the encoded surrogate ED A0 80 gives three, while the "(" after
        // the cut-short C3 survives.
        QTest::newRow("broken UTF-8") << QByteArray("a\xff\xc3(b\xed\xa0\x80") << QByteArray("a\ufffd\ufffd(b\ufffd\ufffd\ufffd");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\ufffd\ufffd");
        QTest::newRow("emoji kept whole") << QByteArray("\U0001F3B5") << QByteArray("\U0001F3B5");
    }
    void cleaned() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, clean);
        QCOMPARE(QByteArray::fromStdString(platform::CleanText(text.toStdString())), clean);
    }

    // The cap counts characters: a cut never splits one, and what is left out does not count.
    void cappedAtACharacterBoundary() {
        const QString ten = QStringLiteral("ř").repeated(10);
        const QByteArray huge = (QStringLiteral("ř\u202e\x1b").repeated(1 << 20)).toUtf8();  // 6 MiB
        const QString cut = QString::fromStdString(platform::CleanText(huge.toStdString()));
        QCOMPARE(cut.size(), qsizetype(platform::kCleanTextMaxChars));
        QCOMPARE(cut, QStringLiteral("ř").repeated(platform::kCleanTextMaxChars));
        const QByteArray emoji = QByteArray("\U0001F3B5").repeated(1000);
        const std::string cleanEmoji = platform::CleanText(emoji.toStdString());
        // Bytes here, not characters: each emoji takes four in UTF-8, so a cap counted in bytes or
        // UTF-16 units would give a smaller size.
        QCOMPARE(cleanEmoji.size(), 4 * platform::kCleanTextMaxChars);
        QCOMPARE(QString::fromStdString(platform::CleanText(ten.toStdString())), ten);
    }
};

// No application object is created, so CleanText has to work without one.
QTEST_APPLESS_MAIN(CleanTextTest)
#include "CleanTextTest.moc"
