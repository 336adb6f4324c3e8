#pragma once
// The main window's progress strip as a test reads it, and lengths and positions for a
// scripted medium, all from the constants the window itself uses: a test that speaks of
// "the last band" or "a band of 100 units" keeps its meaning when the band count changes.
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "player/MainWindow.h"
#include "player/MainWindowLayout.h"
#include "ui/Picture.h"

namespace strip {

using player::kBands;

// The band the viewport shows, from 1.
inline int ShownBand() { return 1 - mainWindow->stripPicture->y() / player::kBandHeight; }

// A medium's length whose bands are `span` units each.
constexpr std::int32_t LengthOfSpan(std::int32_t span) { return span * kBands; }
// A position in the middle of band `band` (from 1) of such a medium.
constexpr std::int32_t InBand(int band, std::int32_t span) { return (band - 1) * span + span / 2; }

// Every band the strip is moved to, in order, as it happens: a test sees each band even
// when one shows for a millisecond only, without polling.
class BandLog : public QObject {
public:
    BandLog() { mainWindow->stripPicture->installEventFilter(this); }
    ~BandLog() override {
        if (mainWindow) mainWindow->stripPicture->removeEventFilter(this);
    }
    BandLog(const BandLog&) = delete;
    BandLog& operator=(const BandLog&) = delete;

    std::vector<int> bands;

    // Whether the strip only ever moved one band up, or back to band 1.
    bool ClimbedBandByBand() const {
        for (size_t i = 1; i < bands.size(); ++i)
            if (bands[i] != bands[i - 1] + 1 && bands[i] != 1) return false;
        return true;
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Move && o == mainWindow->stripPicture) bands.push_back(ShownBand());
        return false;
    }
};

}  // namespace strip
