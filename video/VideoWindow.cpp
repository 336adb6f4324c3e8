#include "video/VideoWindow.h"

#include "media/MediaDevice.h"
#include "ui/Components.h"
#include "ui/Picture.h"
#include "ui/SkinCursor.h"
#include "video/VideoPanel.h"
#include "video/VideoWindowLayout.h"

VideoWindow* videoWindow = nullptr;

VideoWindow::VideoWindow(QWidget* owner, media::MediaDevice* device)
    : SkinWindow(video::kVideoWindowLayout, owner), device_(device) {
    const ui::Components c = ui::BuildComponents(this, video::kVideoWindowLayout.components, nullptr,
                                                 [](const ui::Component&, QWidget* parent) {
                                                     return new video::VideoPanel(parent);
                                                 });
    background = c.Get<ui::Picture>("Image1");
    closeButton = c.Get<ui::Picture>("Image2");
    videoPanel = c.Get<video::VideoPanel>("Panel1");
    connect(closeButton, &ui::Picture::Click, this, &VideoWindow::CloseClick);
    connect(videoPanel, &ui::Panel::Resized, this, &VideoWindow::VideoPanelResize);
    videoWindow = this;
    FormCreate();
}

void VideoWindow::FormCreate() { ui::LoadSkinCursor("C:\\cursor.cur"); }

// The device is given the window's client area; the panel fits the picture to itself
// whatever rectangle the device was given last.
void VideoWindow::FormShow() {
    if (device_) device_->SetDisplayRect(rect());
}
void VideoWindow::FormResize() { FormShow(); }
void VideoWindow::VideoPanelResize() { FormShow(); }

void VideoWindow::CloseClick() { close(); }
