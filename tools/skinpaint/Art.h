#pragma once
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

#include "Formats.h"
#include "ui/SkinPictures.h"

namespace skinpaint {

// The colour the windows treat as transparent where a picture asks for it (its lower-left
// pixel); used only outside the rounded corners of the main background.
inline constexpr QRgb kKey = 0xffff00ff;
// The window face colour, which shows through those corners.
inline constexpr QRgb kFace = 0xfff0f0f0;

struct SkinPicture {
    ui::Pic pic;   // written to skins/<its name>.bmp
    QImage image;  // opaque, at the size its windows show it
};

// Every picture of every window, in the order they are written.
std::vector<SkinPicture> SkinPictures();

struct SkinCursor {
    QString file;                 // name under skins/cursors/
    std::vector<AniFrame> frames; // one for a static cursor
};

std::vector<SkinCursor> SkinCursors();

// The program's icon for the desktop, size x size with alpha, in the windows' look.
QImage AppIcon(int size);
// The sizes the desktop's icon theme gets.
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace skinpaint
