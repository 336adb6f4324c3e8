#pragma once
// The progress strip: one band a step, stacked from the first to the last.
#include <QImage>

namespace skinpaint {

QImage Strip();

}  // namespace skinpaint
