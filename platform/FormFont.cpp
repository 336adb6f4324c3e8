#include "platform/FormFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

QFont FormFont(int pixelSize) {
    QFont f;
    const QStringList installed = QFontDatabase::families();
    for (const char* name : {"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed", "DejaVu Sans"}) {
        if (installed.contains(QLatin1String(name))) {
            f.setFamily(QLatin1String(name));
            break;
        }
    }
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace platform
