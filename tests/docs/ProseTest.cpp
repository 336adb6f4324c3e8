// The texts a user or a packager reads say what the code's tables say: the playable
// formats (media::kPlayableFormats) and the strip's band count (player::kBands).
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "media/PlayableFormats.h"
#include "player/MainWindowLayout.h"
#include "support/TestMain.h"

namespace {

// The prose that names formats or the band count.
const char* const kProse[] = {"README.md", "docs/ARCHITECTURE.md", "desktop/drovix.1", "desktop/drovix.desktop.in",
                              "desktop/example.drovix.player.metainfo.xml.in"};

QString ProseName(std::string_view extension) {
    const QString e = media::FormatText(extension).toUpper();
    return e == "MID" ? QStringLiteral("MIDI") : e;
}

// The table's formats as prose names them, the audio ones or the video ones.
QSet<QString> TableFormats(std::string_view mimePrefix) {
    QSet<QString> out;
    for (const media::PlayableFormat& f : media::kPlayableFormats)
        if (f.mimeType.starts_with(mimePrefix)) out << ProseName(f.extension);
    return out;
}
QSet<QString> AllTableFormats() { return TableFormats("audio/") | TableFormats("video/"); }

// One line per file, blanks collapsed: a phrase may wrap.
QString Flattened(const QString& text) { return text.simplified(); }

QSet<QString> ListNames(const QString& list) {
    QSet<QString> out;
    for (const QString& n : list.split(QRegularExpression(", | and | a "), Qt::SkipEmptyParts)) out << n.trimmed();
    return out;
}

// Every failure found in `text`: a band count other than kBands, a list of formats other
// than the table's, or formats named together in a phrasing the check does not know.
QStringList ProseFaults(const QString& raw) {
    QStringList faults;
    const QString text = Flattened(raw);
    static const QRegularExpression bands(R"((\d+)-band|(\d+) bands\b|o (\d+) dílcích|1/(\d+) of the medium)");
    for (auto m = bands.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        int n = 0;
        for (int g = 1; g <= 4; ++g)
            if (hit.hasCaptured(g)) n = hit.captured(g).toInt();
        if (n != player::kBands) faults << "band count: " + hit.captured(0);
    }
    const QString name = R"([A-Z][A-Z0-9]+)";
    const QString en = QString(R"(((?:%1, )*%1 and %1|%1) files and ((?:%1, )*%1 and %1|%1) videos)").arg(name);
    const QString cs = QString(R"(soubory ((?:%1, )*%1 a %1|%1) a videa ((?:%1, )*%1 a %1|%1))").arg(name);
    QString rest = text;
    for (const QString& pattern : {en, cs}) {
        const QRegularExpression phrase(pattern);
        for (auto m = phrase.globalMatch(text); m.hasNext();) {
            const auto hit = m.next();
            if (ListNames(hit.captured(1)) != TableFormats("audio/") || ListNames(hit.captured(2)) != TableFormats("video/"))
                faults << "formats: " + hit.captured(0);
            rest.replace(hit.captured(0), QString(hit.capturedLength(0), QLatin1Char('~')));
        }
    }
    // Four or more of the formats close together outside those phrases: a list the check
    // cannot read, which would drift unseen.
    QStringList names;
    for (const QString& n : AllTableFormats()) names << QRegularExpression::escape(n);
    const QRegularExpression token("\\b(" + names.join('|') + ")\\b");
    QList<std::pair<qsizetype, QString>> seen;
    for (auto m = token.globalMatch(rest); m.hasNext();) {
        const auto hit = m.next();
        seen << std::pair{hit.capturedStart(), hit.captured(1)};
    }
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QSet<QString> near;
        for (qsizetype j = i; j < seen.size() && seen[j].first - seen[i].first <= 80; ++j) near << seen[j].second;
        if (near.size() >= 4) {
            faults << "a list of formats the check cannot read: " + rest.mid(seen[i].first, 90);
            break;
        }
    }
    return faults;
}

}  // namespace

class ProseTest : public QObject {
    Q_OBJECT
private slots:
    // The check itself: stale prose is caught, current prose passes.
    void theCheckCatchesStaleProse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        const QString bands = QString::number(player::kBands);
        QTest::newRow("current") << "plays MP3, MIDI and WAV files and AVI and WMV videos with a " + bands +
                                        "-band strip" << false;
        QTest::newRow("current, wrapped, Czech") << "přehrává soubory MP3, MIDI a\n   WAV a videa AVI a WMV, o " + bands +
                                                        " dílcích" << false;
        QTest::newRow("a band count of old") << QString("a strip of %1 bands").arg(player::kBands + 1) << true;
        QTest::newRow("a band fraction of old") << QString("every 1/%1 of the medium").arg(player::kBands - 1) << true;
        QTest::newRow("a format missing") << QStringLiteral("plays MP3 and WAV files and AVI and WMV videos") << true;
        QTest::newRow("a format too many") << QStringLiteral("soubory MP3, MIDI, OGG a WAV a videa AVI a WMV") << true;
        QTest::newRow("a list in other words") << QStringLiteral("opens WAV, MP3, MIDI, AVI and WMV") << true;
    }
    void theCheckCatchesStaleProse() {
        QFETCH(QString, text);
        QFETCH(bool, stale);
        QCOMPARE(!ProseFaults(text).isEmpty(), stale);
    }

    void proseMatchesTheTables_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : kProse) QTest::newRow(f) << QString::fromLatin1(f);
    }
    void proseMatchesTheTables() {
        QFETCH(QString, file);
        QFile f(QStringLiteral(DROVIX_SOURCE_DIR "/") + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
        const QStringList faults = ProseFaults(QString::fromUtf8(f.readAll()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

DROVIX_TEST_MAIN(ProseTest)
#include "ProseTest.moc"
