#include "ui/Skin.h"

namespace ui {

QImage Skin(const QString& name) {
    QImage img(QStringLiteral(":/skins/%1.bmp").arg(name));
    return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace ui
