#include <QTest>

#include "about/VersionDocument.h"

using about::IsNewerVersion;
using about::ParseVersionDocument;

class VersionDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void comparesAsDottedNumbers_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.3") << QByteArray("1.3") << true;
        QTest::newRow("1.2 equal") << QByteArray("1.2") << false;
        QTest::newRow("1.2.0 equal") << QByteArray("1.2.0") << false;
        QTest::newRow("1.2.0.0 equal") << QByteArray("1.2.0.0") << false;
        QTest::newRow("01.02 equal") << QByteArray("01.02") << false;
        QTest::newRow("1.10 above 1.2") << QByteArray("1.10") << true;
        QTest::newRow("1.2.1") << QByteArray("1.2.1") << true;
        QTest::newRow("1.1.9") << QByteArray("1.1.9") << false;
        QTest::newRow("2.0") << QByteArray("2.0") << true;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("10") << QByteArray("10") << true;
        QTest::newRow("0.9") << QByteArray("0.9") << false;
        QTest::newRow("1.19 older than 1.20") << QByteArray("1.19") << true;
        QTest::newRow("number beyond 64 bits") << QByteArray("1.99999999999999999999999") << true;
        QTest::newRow("zeros beyond 64 bits") << QByteArray("1.00000000000000000000002") << false;
        // Not a dotted number: never newer.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("html page") << QByteArray("<!DOCTYPE html>") << false;
        QTest::newRow("1.2 and a blank") << QByteArray("1.2 ") << false;
        QTest::newRow("blank and 1.3") << QByteArray(" 1.3") << false;
        QTest::newRow("1.3 and a blank") << QByteArray("1.3 ") << false;
        QTest::newRow("trailing dot") << QByteArray("1.3.") << false;
        QTest::newRow("leading dot") << QByteArray(".3") << false;
        QTest::newRow("two dots") << QByteArray("1..3") << false;
        QTest::newRow("sign") << QByteArray("+2") << false;
        QTest::newRow("negative part") << QByteArray("1.-3") << false;
        QTest::newRow("letters") << QByteArray("1.3b") << false;
        QTest::newRow("high byte") << QByteArray("1.\xe9") << false;
        QTest::newRow("NUL inside") << QByteArray("1.3\0", 4) << false;
        QTest::newRow("Arabic-Indic digit") << QByteArray("1.\xd9\xa3") << false;
    }
    void comparesAsDottedNumbers() {
        QFETCH(QByteArray, line);
        QFETCH(bool, newer);
        QCOMPARE(IsNewerVersion(line, "1.2"), newer);
        // An order: never both ways, never newer than itself.
        QVERIFY(!(newer && IsNewerVersion("1.2", line)));
        QVERIFY(!IsNewerVersion(line, line));
    }

    void splitsLines_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("line1");
        QTest::addColumn<QByteArray>("line2");
        QTest::newRow("CR LF") << QByteArray("1.3\r\nhttp://h/i.exe\r\nrest\r\n") << QByteArray("1.3")
                               << QByteArray("http://h/i.exe");
        QTest::newRow("lone LF") << QByteArray("1.3\nhttp://h/i.exe\n") << QByteArray("1.3")
                                 << QByteArray("http://h/i.exe");
        QTest::newRow("lone CR") << QByteArray("1.3\rhttp://h/i.exe") << QByteArray("1.3")
                                 << QByteArray("http://h/i.exe");
        QTest::newRow("LF CR is two ends") << QByteArray("1.3\n\rhttp://h/i.exe") << QByteArray("1.3")
                                           << QByteArray();
        QTest::newRow("CR CR LF") << QByteArray("1.3\r\r\nx") << QByteArray("1.3") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("one line, no end") << QByteArray("1.3") << QByteArray("1.3") << QByteArray();
        QTest::newRow("one line with end") << QByteArray("1.3\r\n") << QByteArray("1.3") << QByteArray();
        QTest::newRow("final CR of the body") << QByteArray("1.3\r\nu\r") << QByteArray("1.3")
                                              << QByteArray("u");
        QTest::newRow("blanks around the version dropped, line 2 kept")
            << QByteArray(" 1.3 \r\n u \r\n") << QByteArray("1.3") << QByteArray(" u ");
        QTest::newRow("tabs and blanks around the version") << QByteArray("\t \t1.3\t \r\nu") << QByteArray("1.3")
                                                             << QByteArray("u");
        QTest::newRow("blank inside kept") << QByteArray("1 .3\r\n") << QByteArray("1 .3") << QByteArray();
        QTest::newRow("other spaces kept") << QByteArray("\v1.3\f\xa0\r\n") << QByteArray("\v1.3\f\xa0")
                                           << QByteArray();
        QTest::newRow("only blanks") << QByteArray(" \t \r\nu") << QByteArray() << QByteArray("u");
        QTest::newRow("NUL kept") << QByteArray("1.3\0x\r\nu", 8) << QByteArray("1.3\0x", 5)
                                  << QByteArray("u");
        QTest::newRow("empty line 1") << QByteArray("\r\nu") << QByteArray() << QByteArray("u");
    }
    void splitsLines() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, line1);
        QFETCH(QByteArray, line2);
        const auto doc = ParseVersionDocument(body);
        QCOMPARE(doc.version, line1);
        QCOMPARE(doc.installerUrl, line2);
    }

    // A version line as a hand-edited file has it: blanks and tabs around the number.
    void paddedVersionLineIsCompared_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.3 and a blank") << QByteArray("1.3 \r\nhttp://h/i.exe") << true;
        QTest::newRow("tab and 1.3") << QByteArray("\t1.3\r\n") << true;
        QTest::newRow("1.2 padded is equal") << QByteArray("  1.2\t\r\n") << false;
        QTest::newRow("1.10 padded") << QByteArray(" 1.10 ") << true;
        QTest::newRow("blank inside") << QByteArray("1 .3\r\n") << false;
        QTest::newRow("vertical tab") << QByteArray("1.3\v\r\n") << false;
        QTest::newRow("no-break space") << QByteArray("1.3\xa0\r\n") << false;
    }
    void paddedVersionLineIsCompared() {
        QFETCH(QByteArray, body);
        QFETCH(bool, newer);
        QCOMPARE(IsNewerVersion(ParseVersionDocument(body).version, "1.2"), newer);
    }
};

QTEST_APPLESS_MAIN(VersionDocumentTest)
#include "VersionDocumentTest.moc"
