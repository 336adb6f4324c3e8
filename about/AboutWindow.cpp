/*
 * Builds the about window from its layout table, binds the named components to members and routes
 * their signals to handlers. The constructor must look the components up before it colours and
 * connects them, and it ends with FormCreate, which shows two of them. Link clicks go through
 * OpenAddress to the platform's browser call, while mouse movement swaps the cursor. A click on
 * updateLink opens the product page or runs the update check, which reports back to the window
 * through AboutUpdateUi.
 */
#include "about/AboutWindow.h"

#include "about/AboutWindowLayout.h"
#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "about/UpdateSwitch.h"
#include "platform/FormFont.h"
#include "platform/Shell.h"
#include "ui/Components.h"
#include "ui/Label.h"
#include "ui/Memo.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"

AboutWindow* aboutWindow = nullptr;

namespace {

const QColor kLink(Qt::blue);
const QColor kCommand(Qt::red);

void OpenAddress(const char* address) { platform::OpenWebAddress(std::string("http://") + address); }

// The update check's view of this window.
class AboutUpdateUi : public about::UpdateUi {
public:
    // Keeps a reference, so the window must outlive this object.
    explicit AboutUpdateUi(AboutWindow& form) : form_(form) {}
    void ShowChecking() override {
        form_.updateLink->SetCaption(about::kUpdateCheckingCaption);
        // A disabled widget gets no mouse clicks from Qt, so a second click cannot start another
        // check while this one runs.
        form_.updateLink->setEnabled(false);
    }
    void SetMemoText(const QString& text) override { form_.versionMemo->setPlainText(text); }
    void ShowInformation(const QString& text) override {
        // This blocks until the dialog is closed and throws platform::ProgramEnding if the program
        // ends meanwhile, so code after the call may not run.
        about::ShowMessageDialog(about::MessageKind::Information, text);
    }
    void ShowError(const QString& text) override { about::ShowMessageDialog(about::MessageKind::Error, text); }

private:
    AboutWindow& form_;
};

}  // namespace

AboutWindow::AboutWindow(QWidget* owner) : SkinWindow(about::kAboutWindowLayout, owner) {
    setFont(platform::FormFont(11));
    // The lookup strings below must match the layout's names, whose numbers do not follow the
    // members' order: Label2 is graphicsAuthorLabel, for instance.
    const ui::Components c = ui::BuildComponents(this, about::kAboutWindowLayout.components);
    background = c.Get<ui::Picture>("Image1");
    titleLabel = c.Get<ui::Label>("Label1");
    graphicsHeading = c.Get<ui::Label>("Label3");
    graphicsLink = c.Get<ui::Label>("Label4");
    programHeading = c.Get<ui::Label>("Label5");
    graphicsAuthorLabel = c.Get<ui::Label>("Label2");
    programAuthorLabel = c.Get<ui::Label>("Label6");
    programLink = c.Get<ui::Label>("Label7");
    thanksLabel = c.Get<ui::Label>("Label8");
    closeButton = c.Get<ui::Picture>("Image2");
    productLink = c.Get<ui::Label>("Label9");
    updateLink = c.Get<ui::Label>("Label10");
    versionMemo = c.Get<ui::Memo>("Memo1");
    for (ui::Label* link : {graphicsLink, programLink, productLink}) link->SetFontColor(kLink);
    updateLink->SetFontColor(kCommand);

    connect(background, &ui::Picture::MouseMove, this, &AboutWindow::BackgroundMouseMove);
    connect(closeButton, &ui::Picture::Click, this, &AboutWindow::CloseClick);
    connect(graphicsLink, &ui::Label::Click, this, &AboutWindow::GraphicsLinkClick);
    connect(programLink, &ui::Label::Click, this, &AboutWindow::ProgramLinkClick);
    connect(productLink, &ui::Label::Click, this, &AboutWindow::ProductLinkClick);
    connect(updateLink, &ui::Label::Click, this, &AboutWindow::UpdateLinkClick);
    connect(graphicsLink, &ui::Label::MouseMove, this, &AboutWindow::GraphicsLinkMouseMove);
    connect(programLink, &ui::Label::MouseMove, this, &AboutWindow::ProgramLinkMouseMove);
    connect(productLink, &ui::Label::MouseMove, this, &AboutWindow::ProductLinkMouseMove);
    aboutWindow = this;
    FormCreate();
}

// The product page and the update check are reachable from the start.
void AboutWindow::FormCreate() {
    // The layout builds both labels with kHidden, so without these calls they would stay
    // invisible.
    productLink->show();
    updateLink->show();
}

// Undoes the link cursor: the link handlers load another one, which would otherwise remain after
// the mouse moves back onto the background.
void AboutWindow::BackgroundMouseMove() { ui::LoadSkinCursor("C:\\windows\\cursor.cur"); }

void AboutWindow::CloseClick() { close(); }

void AboutWindow::GraphicsLinkClick() { OpenAddress(about::kGraphicsAddress); }
void AboutWindow::ProgramLinkClick() { OpenAddress(about::kProgramAddress); }
void AboutWindow::ProductLinkClick() { OpenAddress(about::kProductAddress); }

void AboutWindow::GraphicsLinkMouseMove() { ui::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void AboutWindow::ProgramLinkMouseMove() { ui::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }
void AboutWindow::ProductLinkMouseMove() { ui::LoadSkinCursor("C:\\windows\\cursorwww.ani"); }

void AboutWindow::UpdateLinkClick() {
    if (!about::UpdateCheckBuiltIn()) {
        // Updates come through the distribution: the label leads to the product page.
        OpenAddress(about::kProductAddress);
        return;
    }
    // The adapter lives on this stack frame and is valid only until the handler returns.
    AboutUpdateUi ui(*this);
    about::RunUpdateCheck(ui);
}
