#include "about/Unit4.h"

#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "platform/Shell.h"
#include "player/Unit1.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/Skin.h"

TForm4* Form4 = nullptr;

namespace {

const QColor kLink(Qt::blue);
const QColor kCommand(Qt::red);

ui::Label* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new ui::Label(parent, text);
    l->move(x, y);
    l->SetAutoSize(true);
    return l;
}

ui::Label* MakeLink(QWidget* parent, const QString& text, int x, int y, const QColor& color) {
    ui::Label* l = MakeLabel(parent, text, x, y);
    l->SetFontColor(color);
    l->SetUnderline(true);
    return l;
}

void OpenAddress(const char* address) { platform::OpenWebAddress(std::string("http://") + address); }

// The update check's view of this window.
class AboutUpdateUi : public about::UpdateUi {
public:
    explicit AboutUpdateUi(TForm4& form) : form_(form) {}
    void ShowChecking() override {
        form_.Label10->SetCaption(about::kUpdateCheckingCaption);
        form_.Label10->setEnabled(false);
    }
    void SetMemoText(const QString& text) override { form_.Memo1->setPlainText(text); }
    void ShowInformation(const QString& text) override {
        about::ShowMessageDialog(about::MessageKind::Information, text);
    }
    void ShowError(const QString& text) override { about::ShowMessageDialog(about::MessageKind::Error, text); }

private:
    TForm4& form_;
};

}  // namespace

TForm4::TForm4() : SkinWindow(537, 309, 216, 216, Form1) {
    setFont(platform::FormFont(11));
    Image1 = ui::MakeSkinPicture(this, QStringLiteral("about_background"), {0, 0, 216, 216}, true);
    Label1 = MakeLabel(this, QStringLiteral("Program Drovix Player 1.2"), 8, 16);
    Label1->SetBold(true);
    Label3 = MakeLabel(this, QStringLiteral("Grafika:"), 8, 48);
    Label3->SetUnderline(true);
    Label4 = MakeLink(this, QLatin1String(kGraphicsAddress), 72, 64, kLink);
    Label4->setToolTip(QStringLiteral("Webová stránka - Brimsel"));
    Label5 = MakeLabel(this, QStringLiteral("Program:"), 8, 88);
    Label5->SetUnderline(true);
    Label2 = MakeLabel(this, QStringLiteral("[Brimsel] - "), 8, 64);
    Label6 = MakeLabel(this, QStringLiteral("Tovrin - "), 8, 104);
    Label7 = MakeLink(this, QLatin1String(kProgramAddress), 72, 104, kLink);
    Label7->setToolTip(QStringLiteral("Webová stránka - Tovrin"));
    Label8 = MakeLabel(this, QStringLiteral("Děkujeme za přízeň!"), 8, 136);
    Image2 = ui::MakeSkinPicture(this, QStringLiteral("close"), {198, 2, 15, 11}, true);
    Label9 = MakeLink(this, QStringLiteral("Web produktu"), 144, 136, kLink);
    Label9->hide();
    Label10 = MakeLink(this, QStringLiteral("Aktualizace"), 8, 160, kCommand);
    Label10->hide();
    Memo1 = new ui::Memo(this);  // starts with one empty line
    Memo1->setGeometry(72, 152, 17, 17);
    Memo1->hide();

    connect(Image1, &ui::Picture::MouseMove, this, &TForm4::Image1MouseMove);
    connect(Image2, &ui::Picture::Click, this, &TForm4::Image2Click);
    connect(Label4, &ui::Label::Click, this, &TForm4::Label4Click);
    connect(Label7, &ui::Label::Click, this, &TForm4::Label7Click);
    connect(Label9, &ui::Label::Click, this, &TForm4::Label9Click);
    connect(Label10, &ui::Label::Click, this, &TForm4::Label10Click);
    connect(Label4, &ui::Label::MouseMove, this, &TForm4::Label4MouseMove);
    connect(Label7, &ui::Label::MouseMove, this, &TForm4::Label7MouseMove);
    connect(Label9, &ui::Label::MouseMove, this, &TForm4::Label9MouseMove);
    Form4 = this;
    FormCreate();
}

// The product page and the update check are reachable from the start.
void TForm4::FormCreate() {
    Label9->show();
    Label10->show();
}

void TForm4::Image1MouseMove() { LoadSkinCursor("C:\\windows\\cursor.cur"); }

void TForm4::Image2Click() { close(); }

void TForm4::Label4Click() { OpenAddress(kGraphicsAddress); }
void TForm4::Label7Click() { OpenAddress(kProgramAddress); }
void TForm4::Label9Click() { OpenAddress(kProductAddress); }

void TForm4::Label4MouseMove() { LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void TForm4::Label7MouseMove() { LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void TForm4::Label9MouseMove() { LoadSkinCursor("C:\\windows\\cursorwww.ani"); }

void TForm4::Label10Click() {
    AboutUpdateUi ui(*this);
    about::RunUpdateCheck(ui);
}
