#pragma once
#include <QImage>
#include <QString>

namespace ui {

// A skin picture embedded in the program, by file name without ".bmp". A missing
// picture gives a null image (the component then draws nothing).
QImage Skin(const QString& name);

}  // namespace ui
