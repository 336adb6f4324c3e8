// File names as bytes held in a QString: every byte string comes back as it was, and a
// UTF-8 name is the QString Qt makes of it.
#include <QTest>

#include "player/LocalName.h"
#include "support/TestMain.h"

class LocalNameTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("/tmp/a b.mp3") << true;
        QTest::newRow("Czech") << QByteArray("/hudba/P\xC3\xADse\xC5\x88.mp3") << true;
        QTest::newRow("outside the BMP") << QByteArray("/\xF0\x9F\x8E\xB5.mid") << true;
        QTest::newRow("Latin-1 byte") << QByteArray("/caf\xE9.mp3") << false;
        QTest::newRow("0xFF") << QByteArray("/\xFF\xFE") << false;
        QTest::newRow("overlong slash") << QByteArray("/a\xC0\xAF" "b") << false;
        QTest::newRow("encoded surrogate") << QByteArray("/\xED\xA0\x80") << false;
        QTest::newRow("cut short at the end") << QByteArray("/a\xE2\x82") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("/\xF4\x90\x80\x80") << false;
        QTest::newRow("private use character") << QByteArray("/\xEE\xB3\xA9") << true;
        QTest::newRow("mixed") << QByteArray("/t\xC3\xB3n/\xE9\xC3\xB3\x80.wav") << false;
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString name = player::NameFromBytes(bytes);
        QCOMPARE(player::BytesFromName(name), bytes);
        QCOMPARE(player::ReadableName(name), QString::fromUtf8(bytes));
        if (utf8) QCOMPARE(name, QString::fromUtf8(bytes));
        // Two different names never meet in one QString.
        QVERIFY(player::NameFromBytes(bytes + "x") != name);
    }
};

DROVIX_TEST_MAIN(LocalNameTest)
#include "LocalNameTest.moc"
