#pragma once
#include "ui/SkinWindow.h"

namespace ui {
class Label;
class Memo;
class Picture;
}  // namespace ui

// The about window: credits, web links and the update check.
class AboutWindow : public ui::SkinWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* owner);

    ui::Picture* background = nullptr;
    ui::Label* titleLabel = nullptr;  // program name and version
    ui::Label* graphicsHeading = nullptr;  // "Grafika:"
    ui::Label* graphicsLink = nullptr;
    ui::Label* programHeading = nullptr;  // "Program:"
    ui::Label* graphicsAuthorLabel = nullptr;
    ui::Label* programAuthorLabel = nullptr;
    ui::Label* programLink = nullptr;
    ui::Label* thanksLabel = nullptr;
    ui::Picture* closeButton = nullptr;
    ui::Label* productLink = nullptr;
    ui::Label* updateLink = nullptr;
    ui::Memo* versionMemo = nullptr;  // hidden; receives the version document

    void FormCreate();
    void BackgroundMouseMove();
    void CloseClick();
    void GraphicsLinkClick();
    void ProgramLinkClick();
    void ProductLinkClick();
    void GraphicsLinkMouseMove();
    void ProgramLinkMouseMove();
    void ProductLinkMouseMove();
    void UpdateLinkClick();  // the update check, or the product page in a build without it
};

extern AboutWindow* aboutWindow;
