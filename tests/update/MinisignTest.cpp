#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include "MinisignTool.h"
#include "about/Minisign.h"
#include "about/PublisherKey.h"

using about::MinisignResult;
namespace mt = minisign_tool;

Q_DECLARE_METATYPE(MinisignResult)

namespace {
QList<QByteArray> SigLines(const QByteArray& sig) { return sig.split('\n'); }

// Decodes one base64 line of a signature or key, lets edit change the bytes, encodes again.
QByteArray EditBase64Line(const QByteArray& text, int line,
                          const std::function<void(QByteArray&)>& edit) {
    QList<QByteArray> lines = SigLines(text);
    QByteArray raw = QByteArray::fromBase64(lines[line]);
    edit(raw);
    lines[line] = raw.toBase64();
    return lines.join('\n');
}

QByteArray ReplaceLine(const QByteArray& text, int line, const QByteArray& with) {
    QList<QByteArray> lines = SigLines(text);
    lines[line] = with;
    return lines.join('\n');
}
}  // namespace

class MinisignTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    mt::KeyPair publisher_, other_;
    QString installer_;
    const QByteArray content_ = QByteArray("installer 1.3\n") + QByteArray(100000, '\x5a');

    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY2(mt::Available(), "the minisign command is needed (scripts/install-deps.sh)");
        QVERIFY(dir_.isValid());
        publisher_ = mt::Generate(dir_.path(), "publisher");
        other_ = mt::Generate(dir_.path(), "other");
        installer_ = Path("installer");
        mt::WriteAll(installer_, content_);
        mt::WriteAll(Path("empty.pub"), "");
        const QByteArray pub = mt::ReadAll(publisher_.publicKey);
        mt::WriteAll(Path("short.pub"), ReplaceLine(pub, 1, SigLines(pub)[1].left(40)));
        mt::WriteAll(Path("ED.pub"), EditBase64Line(pub, 1, [](QByteArray& r) { r[1] = 'D'; }));
        mt::WriteAll(Path("nocomment.pub"), SigLines(pub)[1] + '\n');
        mt::WriteAll(Path("extra.pub"), pub + "garbage\n");
        mt::WriteAll(Path("crlf.pub"), QByteArray(pub).replace("\n", "\r\n"));
    }

    void verifies_data() {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<MinisignResult>("expected");

        const QString pub = publisher_.publicKey;
        const QByteArray good = mt::Sign(publisher_, installer_, "version:1.3");
        const QByteArray v = "1.3";
        QTest::newRow("good") << good << pub << content_ << v << MinisignResult::Ok;
        QTest::newRow("good, CR LF line ends") << QByteArray(good).replace("\n", "\r\n") << pub
                                               << content_ << v << MinisignResult::Ok;
        QTest::newRow("good, key with CR LF") << good << Path("crlf.pub") << content_ << v
                                              << MinisignResult::Ok;
        QTest::newRow("version among other fields")
            << mt::Sign(publisher_, installer_, "timestamp:1700000000\tfile:x version:1.3\thashed")
            << pub << content_ << v << MinisignResult::Ok;
        QTest::newRow("legacy signature")
            << mt::Sign(publisher_, installer_, "version:1.3", true) << pub << content_ << v
            << MinisignResult::LegacySignature;
        const QByteArray byOther = mt::Sign(other_, installer_, "version:1.3");
        QTest::newRow("another key") << byOther << pub << content_ << v << MinisignResult::WrongKeyId;
        // Another key's signature wearing the publisher's key id.
        const QByteArray pubRaw = QByteArray::fromBase64(SigLines(mt::ReadAll(pub))[1]);
        QTest::newRow("another key, forged key id")
            << EditBase64Line(byOther, 1, [&](QByteArray& r) { r.replace(2, 8, pubRaw.mid(2, 8)); })
            << pub << content_ << v << MinisignResult::FileMismatch;
        QByteArray tampered = content_;
        tampered[50000] = 'Y';
        QTest::newRow("tampered file") << good << pub << tampered << v << MinisignResult::FileMismatch;
        QTest::newRow("truncated file") << good << pub << content_.left(content_.size() - 1) << v
                                        << MinisignResult::FileMismatch;
        QTest::newRow("damaged signature")
            << EditBase64Line(good, 1, [](QByteArray& r) { r[20] = char(r[20] ^ 1); }) << pub
            << content_ << v << MinisignResult::FileMismatch;
        QTest::newRow("damaged global signature")
            << EditBase64Line(good, 3, [](QByteArray& r) { r[5] = char(r[5] ^ 0x80); }) << pub
            << content_ << v << MinisignResult::CommentMismatch;
        // An old genuine installer passed off as the new version.
        const QByteArray old = mt::Sign(publisher_, installer_, "version:1.2");
        QTest::newRow("trusted comment edited")
            << ReplaceLine(old, 2, "trusted comment: version:1.3") << pub << content_ << v
            << MinisignResult::CommentMismatch;
        QTest::newRow("other version") << old << pub << content_ << v << MinisignResult::WrongVersion;
        QTest::newRow("version is a prefix")
            << mt::Sign(publisher_, installer_, "version:1.30") << pub << content_ << v
            << MinisignResult::WrongVersion;
        QTest::newRow("version glued to another field")
            << mt::Sign(publisher_, installer_, "xversion:1.3") << pub << content_ << v
            << MinisignResult::WrongVersion;
        QTest::newRow("version with a blank") << mt::Sign(publisher_, installer_, "version:1.3 ")
                                              << pub << content_ << QByteArray("1.3 ")
                                              << MinisignResult::WrongVersion;
        QTest::newRow("unknown algorithm")
            << EditBase64Line(good, 1, [](QByteArray& r) { r[0] = 'X'; }) << pub << content_ << v
            << MinisignResult::BadSignatureFile;
        QTest::newRow("missing key file") << good << Path("none.pub") << content_ << v
                                          << MinisignResult::BadKey;
        QTest::newRow("empty key file") << good << Path("empty.pub") << content_ << v
                                        << MinisignResult::BadKey;
        QTest::newRow("short key") << good << Path("short.pub") << content_ << v << MinisignResult::BadKey;
        QTest::newRow("key of another algorithm") << good << Path("ED.pub") << content_ << v
                                                  << MinisignResult::BadKey;
        QTest::newRow("key without comment") << good << Path("nocomment.pub") << content_ << v
                                             << MinisignResult::BadKey;
        QTest::newRow("key with more lines") << good << Path("extra.pub") << content_ << v
                                             << MinisignResult::BadKey;
        QTest::newRow("a directory as key") << good << dir_.path() << content_ << v
                                            << MinisignResult::BadKey;
        QTest::newRow("empty signature") << QByteArray() << pub << content_ << v
                                         << MinisignResult::BadSignatureFile;
        QTest::newRow("html page as signature")
            << QByteArray("<html><body>Not Found</body></html>\r\n") << pub << content_ << v
            << MinisignResult::BadSignatureFile;
        QTest::newRow("signature without its last line")
            << SigLines(good).mid(0, 3).join('\n') << pub << content_ << v
            << MinisignResult::BadSignatureFile;
        QTest::newRow("signature with a line more") << good + "more\n" << pub << content_ << v
                                                    << MinisignResult::BadSignatureFile;
        QTest::newRow("signature base64 with blanks")
            << ReplaceLine(good, 1, SigLines(good)[1] + ' ') << pub << content_ << v
            << MinisignResult::BadSignatureFile;
        QTest::newRow("no trusted comment line")
            << ReplaceLine(good, 2, "untrusted comment: version:1.3") << pub << content_ << v
            << MinisignResult::BadSignatureFile;
    }

    void verifies() {
        QFETCH(QByteArray, signature);
        QFETCH(QString, key);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, version);
        QFETCH(MinisignResult, expected);
        // Written through the descriptor that is checked, left at its end as a download leaves it.
        const QByteArray path = QFile::encodeName(Path("download"));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, file.constData(), file.size()), ssize_t(file.size()));
        const QByteArray keyText = mt::ReadAll(key);  // a missing file or a directory reads as nothing
        const auto result = about::VerifyMinisignFile(
            fd, std::string_view(keyText.constData(), keyText.size()),
            std::string_view(signature.constData(), signature.size()),
            std::string_view(version.constData(), version.size()));
        ::close(fd);
        QCOMPARE(int(result), int(expected));
    }

    // The key compiled into the program is the text of the file DROVIX_PUBLISHER_KEY names.
    void builtInPublisherKeyIsTheConfiguredOne() {
        const QByteArray file = mt::ReadAll(QStringLiteral(DROVIX_PUBLISHER_KEY_FILE));
        QVERIFY2(!file.isEmpty(), DROVIX_PUBLISHER_KEY_FILE);
        const std::string_view builtIn = about::BuiltInPublisherKey();
        QCOMPARE(QByteArray(builtIn.data(), qsizetype(builtIn.size())), file);
        QVERIFY(about::ParseMinisignPublicKey(builtIn).has_value());
    }

    void namesVersion_data() {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("named");
        QTest::newRow("alone") << QByteArray("version:1.3") << QByteArray("1.3") << true;
        QTest::newRow("among tabs") << QByteArray("a:1\tversion:1.3\tb") << QByteArray("1.3") << true;
        QTest::newRow("blanks around") << QByteArray("  version:1.3  ") << QByteArray("1.3") << true;
        QTest::newRow("other") << QByteArray("version:1.2") << QByteArray("1.3") << false;
        QTest::newRow("longer") << QByteArray("version:1.3.1") << QByteArray("1.3") << false;
        QTest::newRow("shorter") << QByteArray("version:1.3") << QByteArray("1.3.1") << false;
        QTest::newRow("case") << QByteArray("Version:1.3") << QByteArray("1.3") << false;
        QTest::newRow("empty version") << QByteArray("version:") << QByteArray() << false;
        QTest::newRow("version with tab") << QByteArray("version:1\t3") << QByteArray("1\t3") << false;
        QTest::newRow("no comment") << QByteArray() << QByteArray("1.3") << false;
        QTest::newRow("html line") << QByteArray("version:<html>") << QByteArray("<html>") << true;
    }
    void namesVersion() {
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, version);
        QFETCH(bool, named);
        QCOMPARE(about::TrustedCommentNamesVersion(comment.toStdString(), version.toStdString()), named);
    }
};

QTEST_GUILESS_MAIN(MinisignTest)
#include "MinisignTest.moc"
