#pragma once
// The windows' backgrounds: a light-blue frame, a white field and a titled tab; the main
// window's with its transport bar and keyed corners.
#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>
#include <string_view>

#include "player/MainWindowLayout.h"

namespace skinpaint {

inline constexpr int kSide = 6;  // the frame's width beside the field

// Where the main window's pictures stand once it is created.
constexpr QRect MainPlace(std::string_view name) { return ui::Find(player::kMainWindowLayout, name).Final(); }
inline constexpr QRect kStop = MainPlace("Image6"), kPlay = MainPlace("Image4"), kPause = MainPlace("Image5");
inline constexpr QRect kAbout = MainPlace("Image17"), kViewport = MainPlace("Panel1");
inline constexpr QSize kMainSize = player::kMainWindowLayout.place.size();
inline constexpr int kMainBottom = 21;  // the main window's bottom strip carries the about picture
static_assert(kMainSize == ui::Find(player::kMainWindowLayout, "Image2").stored.size());

// The light-blue top strip alone, on which the close and minimise pictures sit.
QImage TopStrip(int w, int h);

// The main window's: the transport bar, the strip's frame and the name along the bottom,
// keyed outside its rounded corners.
QImage MainBackground();

// The other windows draw their backgrounds opaque: their corners get the face colour the
// main window shows through its keyed corners, so all windows look alike.
QImage PlainBackground(int w, int h, const QString& title, int bottom,
                       const std::function<void(QPainter&)>& extra = {});

// A soft emblem for the about window's empty corner: a pale disc with a play sign.
void AboutEmblem(QPainter& p);

}  // namespace skinpaint
