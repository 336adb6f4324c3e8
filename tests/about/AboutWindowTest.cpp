// The about window in the real window set: its texts and looks, the links opening their
// addresses through the shell, and the cursor over links and background.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>

#include "about/MessageDialog.h"
#include "about/Unit4.h"
#include "about/UpdateCheck.h"
#include "app/ErrorBox.h"
#include "app/SkinCursor.h"
#include "app/WindowSet.h"
#include "platform/CursorFile.h"
#include "platform/DrivePath.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "player/Unit1.h"
#include "support/CursorBytes.h"
#include "support/Helpers.h"
#include "support/TestMain.h"
#include "support/WindowSetFixture.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"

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
        Form1->Image17Click();
        QVERIFY(Form4->isVisible());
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
            {Form4->Label1, "Program Drovix Player 1.2", {8, 16}, true, false, black, {}},
            {Form4->Label3, "Grafika:", {8, 48}, false, true, black, {}},
            {Form4->Label4, "WWW.BRIMSEL.EXAMPLE", {72, 64}, false, true, blue, "Webová stránka - Brimsel"},
            {Form4->Label5, "Program:", {8, 88}, false, true, black, {}},
            {Form4->Label2, "[Brimsel] - ", {8, 64}, false, false, black, {}},
            {Form4->Label6, "Tovrin - ", {8, 104}, false, false, black, {}},
            {Form4->Label7, "WWW.TOVRIN.EXAMPLE", {72, 104}, false, true, blue, "Webová stránka - Tovrin"},
            {Form4->Label9, "Web produktu", {144, 136}, false, true, blue, {}},
            {Form4->Label10, "Aktualizace", {8, 160}, false, true, red, {}},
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
        QVERIFY(!Form4->Label8->text().isEmpty());
        QVERIFY(Form4->Label8->text().contains(QChar(u'ě')) || Form4->Label8->text().contains(QChar(u'í')));
        QVERIFY(Form4->Label8->geometry().right() < Form4->Label9->x());
        QCOMPARE(Form4->font().pixelSize(), 11);
        QVERIFY(Form4->Memo1->isHidden());
        QCOMPARE(Form4->Memo1->document()->blockCount(), 1);
        QCOMPARE(Form4->Memo1->toPlainText(), QString());
        QCOMPARE(Form4->geometry(), QRect(537, 309, 216, 216));
    }

    void linksOpenTheirAddresses() {
        Click(Form4->Label4);
        Click(Form4->Label7);
        Click(Form4->Label9);
        QCOMPARE(opened_, (std::vector<std::string>{"http://WWW.BRIMSEL.EXAMPLE", "http://WWW.TOVRIN.EXAMPLE",
                                                    "http://WWW.DROVIX.EXAMPLE"}));
        QVERIFY(Form4->isVisible());
        // Plain labels, the background and the command label open nothing.
        for (QWidget* w : std::initializer_list<QWidget*>{Form4->Label1, Form4->Label2, Form4->Label3, Form4->Label5,
                                                         Form4->Label6, Form4->Label8, Form4->Image1})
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
        Click(Form4->Label10);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.front().second, QStringLiteral("Nejste připojen k síti internet."));
        QCOMPARE(Form4->Label10->text(), QStringLiteral("Aktualizace"));
        QVERIFY(Form4->Label10->isEnabled());
        online = true;
        Click(Form4->Label10);
        QCOMPARE(p_->errors.texts, QStringList{"Host Lookup Failed."});
        QCOMPARE(Form4->Label10->text(), QStringLiteral("Zjišťuji, zda je k dispozici nová verze"));
        QVERIFY(!Form4->Label10->isEnabled());
        // Drawn as the platform draws disabled text, no longer red like a link.
        QCOMPARE(Form4->Label10->palette().color(QPalette::Disabled, QPalette::WindowText),
                 QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
        QCOMPARE(dialogs.size(), 1);
    }

    void closeAndShowAgain() {
        Form4->Label4->SetCaption("changed");
        Click(Form4->Image2);
        QVERIFY(!Form4->isVisible());
        Form1->Image17Click();
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->pos(), QPoint(537, 309));
        QCOMPARE(Form4->Label4->text(), QString("changed"));
        Form1->Image17Click();  // already shown: only brought to the front
        QVERIFY(Form4->isVisible());
    }

    void linksShowTheAnimatedCursor() {
        const bool readable = platform::ParseCursorFile(AniFile()).has_value();
        for (ui::Label* link : {Form4->Label4, Form4->Label7, Form4->Label9}) {
            MoveOver(Form4->Image1);
            QCOMPARE(app::SkinCursorRequested(), Plain());
            MoveOver(link);
            QCOMPARE(app::SkinCursorRequested(), Animated());
            if (readable) {
                QCOMPARE(app::SkinCursorSource(), Animated());
                QVERIFY(app::SkinCursor() && app::SkinCursor()->animated());
            }
            // Over plain labels, the close picture and the command label it stays.
            for (QWidget* w : std::initializer_list<QWidget*>{Form4->Label1, Form4->Label8, Form4->Image2,
                                                             Form4->Label10})
                MoveOver(w);
            QCOMPARE(app::SkinCursorRequested(), Animated());
        }
        MoveOver(Form4->Image1);
        QCOMPARE(app::SkinCursorRequested(), Plain());
        if (readable) QVERIFY(app::SkinCursor() && !app::SkinCursor()->animated());
    }
};

DROVIX_TEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
