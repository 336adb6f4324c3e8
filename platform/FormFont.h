#pragma once
#include <QFont>
#include <initializer_list>

namespace platform {

// The first of `faces` that is installed, at the given pixel height; the default face
// when none is.
QFont InstalledFont(std::initializer_list<const char*> faces, int pixelSize);

// The windows' text face "MS Sans Serif" at the given pixel height, or where it is not
// installed the nearest face that is: narrow faces first, as the windows' texts were
// laid out for a narrow face.
QFont FormFont(int pixelSize);

}  // namespace platform
