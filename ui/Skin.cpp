#include "ui/Skin.h"

#include <QHash>
#include <QImageReader>

namespace ui {

QImage Skin(const QString& name) {
    // The same pictures recur across the windows and the menu (the close box on all five):
    // each is decoded once, and its copies share the pixels until one is painted on.
    static QHash<QString, QImage> decoded;
    if (const auto found = decoded.constFind(name); found != decoded.cend()) return *found;
    // The format is known: left to guess, the reader would load every image plugin
    // installed to ask it first.
    QImageReader reader(QStringLiteral(":/skins/%1.bmp").arg(name), "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_RGB32);
    decoded.insert(name, img);
    return img;
}

QString SkinName(Pic pic) {
    const std::string_view name = PicName(pic);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QSize SkinSize(const QString& name) {
    QImageReader reader(QStringLiteral(":/skins/%1.bmp").arg(name), "bmp");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    return size.isValid() ? size : QSize();
}

}  // namespace ui
