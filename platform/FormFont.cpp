#include "platform/FormFont.h"

#include <QStringList>

namespace platform {

QFont InstalledFont(std::initializer_list<const char*> faces, int pixelSize) {
    // Qt takes the first installed face of the list when a text is first laid out; asking
    // the font database here would read fontconfig's whole setup before any window shows.
    QStringList names;
    for (const char* name : faces) names << QLatin1String(name);
    QFont f;
    f.setFamilies(names);
    f.setPixelSize(pixelSize);
    return f;
}

QFont FormFont(int pixelSize) {
    return InstalledFont({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed", "DejaVu Sans"}, pixelSize);
}

}  // namespace platform
