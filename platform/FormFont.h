#pragma once
#include <QFont>

namespace platform {

// The windows' text face "MS Sans Serif" at the given pixel height, or where it is not
// installed the nearest face that is: narrow faces first, as the windows' texts were
// laid out for a narrow face.
QFont FormFont(int pixelSize);

}  // namespace platform
