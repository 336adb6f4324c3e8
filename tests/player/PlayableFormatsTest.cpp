// The playable formats as the user meets them: the Open dialog's filter on the real
// dialog, and the desktop entry and AppStream metadata the build writes from the list.
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "desktop/FileArguments.h"
#include "media/PlayableFormats.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"

namespace {

QString Str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The extensions the dialog offers, in their places.
QStringList OfferedExtensions() {
    std::vector<const media::PlayableFormat*> offered;
    for (const media::PlayableFormat& f : media::kPlayableFormats)
        if (f.dialogPlace > 0) offered.push_back(&f);
    std::sort(offered.begin(), offered.end(), [](auto* a, auto* b) { return a->dialogPlace < b->dialogPlace; });
    QStringList out;
    for (const auto* f : offered) out << Str(f->extension);
    return out;
}

// The names a file view shows in its folder, sorted.
QStringList FilesShown(const QListView* view) {
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

QByteArray BuiltFile(const QString& name) {
    QFile f(QStringLiteral(DROVIX_BINARY_DIR "/desktop/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class PlayableFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // The Open picture clicked as a user does: the dialog has one filter, named as the
    // program names it, with the offered formats' patterns in their places; in a folder
    // with a file of every format it shows exactly the offered ones, whatever their case.
    void openDialogOffersTheListedFormats() {
        WindowSetFixture p;
        QVERIFY(p.showMain());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const media::PlayableFormat& f : media::kPlayableFormats)
            QVERIFY(PutBytes(folder.filePath(QStringLiteral("song.") + Str(f.extension)), "x"));
        QVERIFY(PutBytes(folder.filePath(QStringLiteral("LOUD.") + OfferedExtensions().front().toUpper()), "x"));
        QVERIFY(PutBytes(folder.filePath(QStringLiteral("notes.txt")), "x"));

        bool dialogSeen = false, listed = false;
        QStringList filters, shown;
        QString selected;
        WhenModalAppears([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            dialogSeen = true;
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            // The dialog reads a folder in the background and says when it has.
            auto* model = dialog->findChild<QFileSystemModel*>();
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            if (!model || !view) return dialog->reject();
            bool loaded = false;
            const auto watch = QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog,
                             [&](const QString& path) { loaded |= QDir(path) == QDir(folder.path()); });
            dialog->setDirectory(folder.path());
            listed = QTest::qWaitFor([&] { return loaded; }, 10000);
            shown = FilesShown(view);
            QObject::disconnect(watch);
            dialog->reject();
        }, 10000);
        QWidget* open = mainWindow->findChild<QWidget*>(QStringLiteral("Image3"));
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY_WITH_TIMEOUT(dialogSeen, 10000);

        QCOMPARE(filters.size(), 1);
        // The dialog shows the filter's name alone; its patterns still choose what it lists.
        QCOMPARE(selected, Str(media::kOpenFilterName));
        static const QRegularExpression form(QStringLiteral("^(.+) \\(([^()]*)\\)$"));
        const QRegularExpressionMatch m = form.match(filters.front());
        QVERIFY2(m.hasMatch(), qPrintable(filters.front()));
        QCOMPARE(m.captured(1), Str(media::kOpenFilterName));
        QStringList patterns;
        for (const QString& e : OfferedExtensions()) patterns << QStringLiteral("*.") + e;
        QCOMPARE(m.captured(2).split(QLatin1Char(' ')), patterns);

        QVERIFY(listed);
        QStringList expected{QStringLiteral("LOUD.") + OfferedExtensions().front().toUpper()};
        for (const QString& e : OfferedExtensions()) expected << QStringLiteral("song.") + e;
        expected.sort();
        QCOMPARE(shown, expected);
    }

    // The desktop entry's MimeType line names every type with its alias after it, in the
    // list's order, and the bus announces the same; AppStream names each format once.
    void desktopFilesNameTheListedTypes() {
        QStringList types, mediatypes;
        for (const media::PlayableFormat& f : media::kPlayableFormats) {
            types << Str(f.mimeType);
            if (!f.alias.empty()) types << Str(f.alias);
            mediatypes << Str(f.mimeType);
        }
        const QByteArray entry = BuiltFile(QStringLiteral("drovix.desktop.in"));
        const QRegularExpressionMatch line =
            QRegularExpression(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(entry));
        QVERIFY2(line.hasMatch(), entry.constData());
        QCOMPARE(line.captured(1), types.join(QLatin1Char(';')) + QLatin1Char(';'));
        QCOMPARE(desktop::MediaMimeTypes(), types);

        QStringList provided;
        const QString metainfo = QString::fromUtf8(BuiltFile(QStringLiteral("example.drovix.player.metainfo.xml")));
        static const QRegularExpression tag(QStringLiteral("<mediatype>([^<]*)</mediatype>"));
        for (const QRegularExpressionMatch& m : tag.globalMatch(metainfo)) provided << m.captured(1);
        QCOMPARE(provided, mediatypes);
    }
};

DROVIX_TEST_MAIN(PlayableFormatsTest)
#include "PlayableFormatsTest.moc"
