// The about window in the real window set: its texts and looks, the links opening their
// addresses through the shell, and the cursor over links and background.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>

#include "about/AboutWindow.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "app/ErrorBox.h"
#include "app/WindowSet.h"
#include "platform/CursorFile.h"
#include "platform/DrivePath.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "player/MainWindow.h"
#include "support/CursorBytes.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"

namespace {

// A 16 x 16 monochrome cursor file with its hot spot at (1, 2), every pixel drawn in
// palette colour `index`.
QByteArray CurFile(uint32_t index) {
    cursorbytes::Dib d;
    d.width = d.height = 16;
    d.bpp = 1;
    d.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    d.pixels.assign(16 * 16, index);
    d.mask.assign(16 * 16, false);
    return cursorbytes::IconDirectory({{cursorbytes::DibBytes(d), 16, 16, 1, 2}});
}

// An animated cursor of two frames, 10 jiffies each.
QByteArray AniFile() {
    using namespace cursorbytes;
    return Riff(Chunk("anih", Anih(2, 2, 10)) + Frames({CurFile(0), CurFile(1)}));
}

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowSetFixture> p_;
    std::unique_ptr<WebOpenerScope> web_;
    std::vector<std::string> opened_;

    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2)); }
    static void MoveOver(QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    static std::string Plain() { return platform::ResolveDrivePath("C:\\windows\\cursor.cur"); }
    static std::string Animated() { return platform::ResolveDrivePath("C:\\windows\\cursorwww.ani"); }

private slots:
    void init() {
        p_ = std::make_unique<WindowSetFixture>(WindowSetFixture::Later{});
        QVERIFY(p_->dir.isValid());
        QVERIFY(QDir(p_->dir.path()).mkpath("C/windows"));
        QVERIFY(PutBytes(p_->dir.file("C/windows/cursor.cur"), CurFile(0)));
        QVERIFY(PutBytes(p_->dir.file("C/windows/cursorwww.ani"), AniFile()));
        opened_.clear();
        web_ = std::make_unique<WebOpenerScope>([this](const std::string& a) { opened_.push_back(a); });
        p_->start();
        mainWindow->AboutClick();
        QVERIFY(aboutWindow->isVisible());
    }
    void cleanup() {
        p_->stop();
        web_.reset();
        p_.reset();
    }

    void labelsAsDescribed() {
        struct Row {
            ui::Label* label;
            QString text;
            QPoint at;
            bool bold, underline;
            QColor color;
            QString hint;
        };
        const QColor black(Qt::black), blue(Qt::blue), red(Qt::red);
        const Row rows[] = {
            {aboutWindow->titleLabel, "Program Drovix Player 1.2", {8, 16}, true, false, black, {}},
            {aboutWindow->graphicsHeading, "Grafika:", {8, 48}, false, true, black, {}},
            {aboutWindow->graphicsLink, "WWW.BRIMSEL.EXAMPLE", {72, 64}, false, true, blue, "Webová stránka - Brimsel"},
            {aboutWindow->programHeading, "Program:", {8, 88}, false, true, black, {}},
            {aboutWindow->graphicsAuthorLabel, "[Brimsel] - ", {8, 64}, false, false, black, {}},
            {aboutWindow->programAuthorLabel, "Tovrin - ", {8, 104}, false, false, black, {}},
            {aboutWindow->programLink, "WWW.TOVRIN.EXAMPLE", {72, 104}, false, true, blue, "Webová stránka - Tovrin"},
            {aboutWindow->productLink, "Web produktu", {144, 136}, false, true, blue, {}},
            {aboutWindow->updateLink, "Aktualizace", {8, 160}, false, true, red, {}},
        };
        for (const Row& r : rows) {
            QCOMPARE(r.label->text(), r.text);
            QCOMPARE(r.label->pos(), r.at);
            QCOMPARE(r.label->font().bold(), r.bold);
            QCOMPARE(r.label->font().underline(), r.underline);
            QCOMPARE(r.label->FontColor(), r.color);
            QCOMPARE(r.label->toolTip(), r.hint);
            QVERIFY2(r.label->isVisible(), qPrintable(r.text));
            QVERIFY2(r.label->geometry().right() < 216, qPrintable(r.text));
            QCOMPARE(r.label->palette().color(QPalette::Window), QColor(Qt::white));
        }
        // The thanks line: Czech, and clear of the product link beside it.
        QVERIFY(!aboutWindow->thanksLabel->text().isEmpty());
        QVERIFY(aboutWindow->thanksLabel->text().contains(QChar(u'ě')) || aboutWindow->thanksLabel->text().contains(QChar(u'í')));
        QVERIFY(aboutWindow->thanksLabel->geometry().right() < aboutWindow->productLink->x());
        QCOMPARE(aboutWindow->font().pixelSize(), 11);
        QVERIFY(aboutWindow->versionMemo->isHidden());
        QCOMPARE(aboutWindow->versionMemo->document()->blockCount(), 1);
        QCOMPARE(aboutWindow->versionMemo->toPlainText(), QString());
        QCOMPARE(aboutWindow->geometry(), QRect(537, 309, 216, 216));
    }

    void linksOpenTheirAddresses() {
        Click(aboutWindow->graphicsLink);
        Click(aboutWindow->programLink);
        Click(aboutWindow->productLink);
        QCOMPARE(opened_, (std::vector<std::string>{"http://WWW.BRIMSEL.EXAMPLE", "http://WWW.TOVRIN.EXAMPLE",
                                                    "http://WWW.DROVIX.EXAMPLE"}));
        QVERIFY(aboutWindow->isVisible());
        // Plain labels, the background and the command label open nothing.
        for (QWidget* w : std::initializer_list<QWidget*>{aboutWindow->titleLabel, aboutWindow->graphicsAuthorLabel, aboutWindow->graphicsHeading, aboutWindow->programHeading,
                                                         aboutWindow->programAuthorLabel, aboutWindow->thanksLabel, aboutWindow->background})
            Click(w);
        QCOMPARE(opened_.size(), size_t(3));
        QVERIFY(p_->errors.texts.isEmpty());
    }

    void updateLabelRunsTheCheck() {
        QList<QPair<about::MessageKind, QString>> dialogs;
        const MessageDialogHookScope dialogHook(
            [&](about::MessageKind kind, const QString& text) { dialogs.append({kind, text}); });
        about::UpdateServices services;
        bool online = false;
        services.isOnline = [&] { return online; };
        services.host = "drovix.invalid";
        const UpdateServicesScope servicesScope(services);
        Click(aboutWindow->updateLink);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.front().second, QStringLiteral("Nejste připojen k síti internet."));
        QCOMPARE(aboutWindow->updateLink->text(), QStringLiteral("Aktualizace"));
        QVERIFY(aboutWindow->updateLink->isEnabled());
        online = true;
        Click(aboutWindow->updateLink);
        QCOMPARE(p_->errors.texts, QStringList{"Host Lookup Failed."});
        QCOMPARE(aboutWindow->updateLink->text(), QStringLiteral("Zjišťuji, zda je k dispozici nová verze"));
        QVERIFY(!aboutWindow->updateLink->isEnabled());
        // Drawn as the platform draws disabled text, no longer red like a link.
        QCOMPARE(aboutWindow->updateLink->palette().color(QPalette::Disabled, QPalette::WindowText),
                 QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        QCOMPARE(dialogs.size(), 1);
    }

    void closeAndShowAgain() {
        aboutWindow->graphicsLink->SetCaption("changed");
        Click(aboutWindow->closeButton);
        QVERIFY(!aboutWindow->isVisible());
        mainWindow->AboutClick();
        QVERIFY(aboutWindow->isVisible());
        QCOMPARE(aboutWindow->pos(), QPoint(537, 309));
        QCOMPARE(aboutWindow->graphicsLink->text(), QString("changed"));
        mainWindow->AboutClick();  // already shown: only brought to the front
        QVERIFY(aboutWindow->isVisible());
    }

    void linksShowTheAnimatedCursor() {
        const bool readable = platform::ParseCursorFile(AniFile()).has_value();
        for (ui::Label* link : {aboutWindow->graphicsLink, aboutWindow->programLink, aboutWindow->productLink}) {
            MoveOver(aboutWindow->background);
            QCOMPARE(ui::SkinCursorRequested(), Plain());
            MoveOver(link);
            QCOMPARE(ui::SkinCursorRequested(), Animated());
            if (readable) {
                QCOMPARE(ui::SkinCursorSource(), Animated());
                QVERIFY(ui::SkinCursor() && ui::SkinCursor()->animated());
            }
            // Over plain labels, the close picture and the command label it stays.
            for (QWidget* w : std::initializer_list<QWidget*>{aboutWindow->titleLabel, aboutWindow->thanksLabel, aboutWindow->closeButton,
                                                             aboutWindow->updateLink})
                MoveOver(w);
            QCOMPARE(ui::SkinCursorRequested(), Animated());
        }
        MoveOver(aboutWindow->background);
        QCOMPARE(ui::SkinCursorRequested(), Plain());
        if (readable) QVERIFY(ui::SkinCursor() && !ui::SkinCursor()->animated());
    }
};

DROVIX_TEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
