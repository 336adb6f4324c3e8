/*
 * Sets up a window of pictures, labels and a memo, and routes their mouse events to web pages,
 * cursor changes, closing or the update check. The constructor must fetch the components before it
 * colours and connects them, and FormCreate runs last because it uses the fetched labels. During a
 * check, progress and results come back through AboutUpdateUi, which writes to Label10 and Memo1
 * or opens a message dialog.
 */
#include "about/Unit4.h"

#include "about/Form4Layout.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "about/UpdateSwitch.h"
#include "app/SkinCursor.h"
#include "platform/FormFont.h"
#include "platform/Shell.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"

TForm4* Form4 = nullptr;

namespace {

const QColor kLink(Qt::blue);
const QColor kCommand(Qt::red);

void OpenAddress(const char* address) { platform::OpenWebAddress(std::string("http://") + address); }

// The update check's view of this window.
class AboutUpdateUi : public about::UpdateUi {
public:
    // Keeps a reference to the form, not a copy, so the form has to exist for as long as the check
    // uses this object.
    explicit AboutUpdateUi(TForm4& form) : form_(form) {}
    void ShowChecking() override {
        form_.Label10->SetCaption(about::kUpdateCheckingCaption);
        // Set together with the caption, so the label that reports a running check cannot be
        // clicked to start another.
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

TForm4::TForm4(QWidget* owner) : SkinWindow(about::kForm4Layout.place, owner) {
    setFont(platform::FormFont(11));
    // The components are found by name, so renaming a row in the layout means changing the string
    // here too.
    const ui::Components c = ui::BuildComponents(this, about::kForm4Layout.components);
    Image1 = c.Get<ui::Picture>("Image1");
    Label1 = c.Get<ui::Label>("Label1");
    Label3 = c.Get<ui::Label>("Label3");
    Label4 = c.Get<ui::Label>("Label4");
    Label5 = c.Get<ui::Label>("Label5");
    Label2 = c.Get<ui::Label>("Label2");
    Label6 = c.Get<ui::Label>("Label6");
    Label7 = c.Get<ui::Label>("Label7");
    Label8 = c.Get<ui::Label>("Label8");
    Image2 = c.Get<ui::Picture>("Image2");
    Label9 = c.Get<ui::Label>("Label9");
    Label10 = c.Get<ui::Label>("Label10");
    Memo1 = c.Get<ui::Memo>("Memo1");
    // Blue marks the labels that open a web page; Label10 gets red because its click normally runs
    // a command.
    for (ui::Label* link : {Label4, Label7, Label9}) link->SetFontColor(kLink);
    Label10->SetFontColor(kCommand);

    connect(Image1, &ui::Picture::MouseMove, this, &TForm4::Image1MouseMove);
    connect(Image2, &ui::Picture::Click, this, &TForm4::Image2Click);
    connect(Label4, &ui::Label::Click, this, &TForm4::Label4Click);
    connect(Label7, &ui::Label::Click, this, &TForm4::Label7Click);
    connect(Label9, &ui::Label::Click, this, &TForm4::Label9Click);
    connect(Label10, &ui::Label::Click, this, &TForm4::Label10Click);
    connect(Label4, &ui::Label::MouseMove, this, &TForm4::Label4MouseMove);
    connect(Label7, &ui::Label::MouseMove, this, &TForm4::Label7MouseMove);
    connect(Label9, &ui::Label::MouseMove, this, &TForm4::Label9MouseMove);
    // Assigned before FormCreate, so the global is already set while that step runs.
    Form4 = this;
    FormCreate();
}

// The product page and the update check are reachable from the start.
void TForm4::FormCreate() {
    // Shown explicitly, so their visibility does not depend on the state the layout gave them.
    Label9->show();
    Label10->show();
}

// Counterpart of the link handlers below: moving from a link onto Image1 loads this cursor in
// place of theirs.
void TForm4::Image1MouseMove() { app::LoadSkinCursor("C:\\windows\\cursor.cur"); }

void TForm4::Image2Click() { close(); }

void TForm4::Label4Click() { OpenAddress(about::kGraphicsAddress); }
void TForm4::Label7Click() { OpenAddress(about::kProgramAddress); }
void TForm4::Label9Click() { OpenAddress(about::kProductAddress); }

void TForm4::Label4MouseMove() { app::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void TForm4::Label7MouseMove() { app::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void TForm4::Label9MouseMove() { app::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }

void TForm4::Label10Click() {
    if (!about::UpdateCheckBuiltIn()) {
        // Updates come through the distribution: the label leads to the product page.
        OpenAddress(about::kProductAddress);
        return;
    }
    // One adapter serves one check and is destroyed when this handler returns.
    AboutUpdateUi ui(*this);
    about::RunUpdateCheck(ui);
}
