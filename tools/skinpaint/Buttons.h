#pragma once
// The pictures of the buttons and boxes, each drawn over what lies beneath it.
#include <QImage>
#include <QPainter>
#include <QString>
#include <functional>

namespace skinpaint {

// A blue rounded button with white capitals, drawn over what lies beneath it.
QImage BlueButton(const QImage& backdrop, const QString& text);

enum class Frame { Light, Navy };

// A light-blue square with rounded corners and a navy-blue sign, over what lies beneath it.
QImage PaleSquare(const QImage& backdrop, Frame frame, const std::function<void(QPainter&, const QRectF&)>& sign);

// The transport signs, centred in r.
void PlaySign(QPainter& p, const QRectF& r);
void PauseSign(QPainter& p, const QRectF& r);
void StopSign(QPainter& p, const QRectF& r, bool lit);
void EjectSign(QPainter& p, const QRectF& r);

// A small blue button (close, minimise, about) with a white sign.
QImage SmallBlue(const QImage& backdrop, qreal radius, const std::function<void(QPainter&, const QRectF&)>& sign);

// The settings window's box, crossed or not.
QImage CheckBox(bool crossed);

}  // namespace skinpaint
