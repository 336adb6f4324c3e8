// The about window in the real window set: its texts and looks, the links opening their
// addresses through the shell, and the cursor over links and background.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPlainTextEdit>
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
#include "support/FakeMediaDevice.h"
#include "support/TestMain.h"
#include "ui/Label.h"
#include "ui/Picture.h"

namespace {

void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}
void Put32(QByteArray& b, quint32 v) {
    Put16(b, static_cast<int>(v & 0xffff));
    Put16(b, static_cast<int>(v >> 16));
}

// A 16 x 16 monochrome cursor file with its hot spot at (1, 2); `fill` sets its pixels.
QByteArray CurFile(char fill) {
    QByteArray image;
    Put32(image, 40);  // BITMAPINFOHEADER
    Put32(image, 16);
    Put32(image, 32);  // colour rows and mask rows
    Put16(image, 1);
    Put16(image, 1);
    for (int i = 0; i < 6; ++i) Put32(image, 0);
    Put32(image, 0x000000);  // palette: black, white
    Put32(image, 0xffffff);
    image.append(QByteArray(16 * 4, fill));  // colour rows, 32-bit aligned
    image.append(QByteArray(16 * 4, '\0'));  // mask: every pixel drawn
    QByteArray file;
    Put16(file, 0);
    Put16(file, 2);  // cursor
    Put16(file, 1);
    file.append(char(16));
    file.append(char(16));
    file.append(char(0));
    file.append(char(0));
    Put16(file, 1);
    Put16(file, 2);
    Put32(file, static_cast<quint32>(image.size()));
    Put32(file, 6 + 16);
    return file + image;
}

QByteArray Chunk(const char* id, const QByteArray& data) {
    QByteArray c(id, 4);
    Put32(c, static_cast<quint32>(data.size()));
    c += data;
    if (data.size() % 2) c.append('\0');
    return c;
}

// An animated cursor of two frames, 10 jiffies each.
QByteArray AniFile() {
    QByteArray header;
    for (quint32 v : {36u, 2u, 2u, 0u, 0u, 0u, 0u, 10u, 1u}) Put32(header, v);
    const QByteArray frames = "fram" + Chunk("icon", CurFile('\0')) + Chunk("icon", CurFile('\xff'));
    const QByteArray body = "ACON" + Chunk("anih", header) + Chunk("LIST", frames);
    return Chunk("RIFF", body);
}

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<std::string> opened_;
    QStringList errors_;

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
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        platform::SetProgramDirForTesting(dir_->path().toStdString() + "/");
        QVERIFY(QDir(dir_->path()).mkpath("C/windows"));
        QFile cur(dir_->path() + "/C/windows/cursor.cur");
        QVERIFY(cur.open(QIODevice::WriteOnly));
        cur.write(CurFile('\0'));
        cur.close();
        QFile ani(dir_->path() + "/C/windows/cursorwww.ani");
        QVERIFY(ani.open(QIODevice::WriteOnly));
        ani.write(AniFile());
        ani.close();
        opened_.clear();
        platform::SetWebOpenerForTesting([this](const std::string& a) { opened_.push_back(a); });
        errors_.clear();
        app::SetErrorBoxHookForTesting([this](const QString& text) { errors_ << text; });
        app::CreateWindowSet(std::make_unique<FakeMediaDevice>());
        Form1->Image17Click();
        QVERIFY(Form4->isVisible());
    }
    void cleanup() {
        app::DestroyWindowSet();
        app::SetErrorBoxHookForTesting({});
        platform::SetWebOpenerForTesting({});
        platform::SetProgramDirForTesting({});
        dir_.reset();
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
        QVERIFY(errors_.isEmpty());
    }

    void updateLabelRunsTheCheck() {
        QList<QPair<about::MessageKind, QString>> dialogs;
        about::SetMessageDialogHookForTesting(
            [&](about::MessageKind kind, const QString& text) { dialogs.append({kind, text}); });
        about::UpdateServices services;
        bool online = false;
        services.isOnline = [&] { return online; };
        services.host = "drovix.invalid";
        about::SetDefaultUpdateServicesForTesting(services);
        Click(Form4->Label10);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.front().second, QStringLiteral("Nejste připojen k síti internet."));
        QCOMPARE(Form4->Label10->text(), QStringLiteral("Aktualizace"));
        QVERIFY(Form4->Label10->isEnabled());
        online = true;
        Click(Form4->Label10);
        QCOMPARE(errors_, QStringList{"Host Lookup Failed."});
        QCOMPARE(Form4->Label10->text(), QStringLiteral("Zjišťuji, zda je k dispozici nová verze"));
        QVERIFY(!Form4->Label10->isEnabled());
        QCOMPARE(dialogs.size(), 1);
        about::SetDefaultUpdateServicesForTesting(std::nullopt);
        about::SetMessageDialogHookForTesting({});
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
