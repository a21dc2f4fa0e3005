#include "scanwindow.h"

#include "bandscan.h"
#include "tunerdialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

constexpr int windowWidth = 44, windowHeight = 8;

/// The frequency being tested, the number found, and the progress bar under them.
class TScanGauge : public TView
{
public:
    TScanGauge(const TRect &bounds, TBandScan &aScan) noexcept : TView(bounds), scan(aScan) {}

    TPalette &getPalette() const override
    {
        static TPalette palette("\x06", 1);
        return palette;
    }

    void draw() override
    {
        const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
        const int width = std::min(size.x, maxViewWidth);
        if (width <= 0)
            return;
        TDrawBuffer b;
        b.moveChar(0, ' ', color, ushort(width));
        char mhz[16];
        std::snprintf(mhz, sizeof mhz, "%.2f", scan.testedKHz() / 1000.0);
        // While the stations found are listened to for their names, the frequency is the
        // station's.
        const std::string what = scan.naming() ? "Названия... "_cp866 : "Частота "_cp866;
        b.moveStr(0, (what + mhz).c_str(), color);
        const std::string count = "Найдено "_cp866 + std::to_string(scan.found().size());
        b.moveStr(ushort(std::max(0, width - int(count.size()))), count.c_str(), color);
        writeLine(0, 0, size.x, 1, b);

        // The bar: a full block for each cell of the work in hand done (the band, then the
        // stations to name), a light shade for the rest.
        const int filled = std::clamp(int(width * scan.progress()), 0, width);
        b.moveChar(0, '\xB0', color, ushort(width));
        b.moveChar(0, '\xDB', color, ushort(filled));
        writeLine(0, 1, size.x, 1, b);
    }

private:
    TBandScan &scan;
};

TRect centredIn(const TRect &r)
{
    const int x = r.a.x + std::max(0, (r.b.x - r.a.x - windowWidth) / 2);
    const int y = r.a.y + std::max(0, (r.b.y - r.a.y - windowHeight) / 2);
    return TRect(x, y, x + windowWidth, y + windowHeight);
}

} // namespace

TScanWindow::TScanWindow(const TRect &bounds, TBandScan &aScan) noexcept
    : TWindowInit(&TScanWindow::initFrame), TDialog(centredIn(bounds), "Скан диапазона"_cp866),
      scan(aScan)
{
    progress = new TScanGauge(TRect(3, 2, windowWidth - 3, 4), scan);
    insert(progress);
    insert(new TButton(TRect(windowWidth / 2 - 6, 5, windowWidth / 2 + 6, 7), "Отмена"_cp866,
                       cmCancel, bfDefault));
}

void TScanWindow::calcBounds(TRect &bounds, TPoint delta)
{
    if (!owner) {
        TDialog::calcBounds(bounds, delta);
        return;
    }
    bounds = centredIn(owner->getExtent());
}

void TScanWindow::handleEvent(TEvent &event)
{
    if (event.what == evBroadcast && event.message.command == cmTunerIdle) {
        scan.step();
        progress->drawView();
        clearEvent(event);
        // Posted, the step's report brings the loop back at once for the next step.
        TEvent stepEvent{};
        stepEvent.what = evCommand;
        stepEvent.message.command = cmScanStep;
        stepEvent.message.infoPtr = this;
        putEvent(stepEvent);
    } else if (event.what == evCommand && event.message.command == cmScanStep) {
        clearEvent(event);
        if (scan.done())
            endModal(cmOK);
    }
    TDialog::handleEvent(event);
}
