#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include "ui/SkinPictures.h"

namespace ui {

// A skin picture embedded in the program, by file name without ".bmp". A missing
// picture gives a null image (the component then draws nothing).
QImage Skin(const QString& name);

// The size of the skin picture `name`, read from its header without decoding it; an
// empty size for a missing picture.
QSize SkinSize(const QString& name);

// The file name of `pic` without ".bmp" (see kPicNames).
QString SkinName(Pic pic);
inline QImage Skin(Pic pic) { return Skin(SkinName(pic)); }

}  // namespace ui
