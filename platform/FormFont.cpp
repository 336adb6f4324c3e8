#include "platform/FormFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

QFont InstalledFont(std::initializer_list<const char*> faces, int pixelSize) {
    QFont f;
    const QStringList installed = QFontDatabase::families();
    for (const char* name : faces) {
        if (installed.contains(QLatin1String(name))) {
            f.setFamily(QLatin1String(name));
            break;
        }
    }
    f.setPixelSize(pixelSize);
    return f;
}

QFont FormFont(int pixelSize) {
    return InstalledFont({"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed", "DejaVu Sans"}, pixelSize);
}

}  // namespace platform
