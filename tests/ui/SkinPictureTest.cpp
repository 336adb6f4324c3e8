// Skin pictures are read without the image plugins, decoded once and only when first
// needed; what a window shows and what its pictures hold must not change by it.
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>

#include "support/TestMain.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

namespace {

// The picture as any program would read it: the reader guessing the format.
QImage PlainDecode(const QString& name) {
    return QImage(QStringLiteral(":/skins/%1.bmp").arg(name)).convertToFormat(QImage::Format_RGB32);
}

QStringList SkinNames() {
    QStringList names;
    for (const QString& f : QDir(QStringLiteral(":/skins")).entryList({QStringLiteral("*.bmp")}))
        names << f.chopped(4);
    return names;
}

}  // namespace

class SkinPictureTest : public QObject {
    Q_OBJECT
private slots:
    void everySkinReadsAsAPlainDecode() {
        const QStringList names = SkinNames();
        QVERIFY(names.size() > 10);
        for (const QString& name : names) {
            const QImage plain = PlainDecode(name);
            QVERIFY2(!plain.isNull(), qPrintable(name));
            QCOMPARE(ui::Skin(name), plain);
            QCOMPARE(ui::Skin(name), plain);  // again, from what was decoded before
            QCOMPARE(ui::SkinSize(name), plain.size());
        }
        QVERIFY(ui::Skin(QStringLiteral("no_such_picture")).isNull());
        QVERIFY(ui::SkinSize(QStringLiteral("no_such_picture")).isEmpty());
    }

    // A picture made from the skin's name against one given the decoded image at once,
    // in every setting the windows use: same size, same picture, same pixels drawn.
    void deferredPictureLooksTheSame_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("stretch");
        for (const QString& name : SkinNames())
            for (int v = 0; v < 4; ++v)
                QTest::addRow("%s/%d", qPrintable(name), v) << name << bool(v & 1) << bool(v & 2) << (v == 2);
        QTest::addRow("missing") << QStringLiteral("no_such_picture") << true << true << false;
    }
    void deferredPictureLooksTheSame() {
        QFETCH(QString, name);
        QFETCH(bool, autoSize);
        QFETCH(bool, transparent);
        QFETCH(bool, stretch);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: rgb(12, 200, 34)"));
        window.resize(500, 500);
        const QRect stored(3, 4, 37, 21);
        ui::Picture* deferred = ui::MakeSkinPicture(&window, name, stored, autoSize);
        auto* direct = new ui::Picture(&window);
        direct->setGeometry(stored);
        direct->SetAutoSize(autoSize);
        const QImage plain = QFileInfo::exists(QStringLiteral(":/skins/%1.bmp").arg(name)) ? PlainDecode(name) : QImage();
        direct->SetPicture(plain);
        for (ui::Picture* p : {deferred, direct}) {
            p->SetTransparent(transparent);
            p->SetStretch(stretch);
        }
        QCOMPARE(deferred->geometry(), direct->geometry());
        direct->move(deferred->pos());
        direct->hide();
        const QImage drawn = window.grab(deferred->geometry()).toImage();
        deferred->hide();
        direct->show();
        QCOMPARE(window.grab(direct->geometry()).toImage(), drawn);
        QCOMPARE(deferred->picture(), plain);
    }

    // A picture copied in over one not yet decoded wins, as the settings window's
    // check boxes do at start.
    void pictureCopiedInReplacesTheDeferredOne() {
        QWidget window;
        ui::Picture* box = ui::MakeSkinPicture(&window, QStringLiteral("check_off"), {0, 0, 19, 20}, true);
        const QImage on = ui::Skin(QStringLiteral("check_on"));
        QVERIFY(on != ui::Skin(QStringLiteral("check_off")));
        box->SetPicture(on);
        QCOMPARE(box->picture(), on);
        QCOMPARE(box->grab().toImage().convertToFormat(QImage::Format_RGB32), on);
    }
};

DROVIX_TEST_MAIN(SkinPictureTest)
#include "SkinPictureTest.moc"
