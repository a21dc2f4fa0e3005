#include "indicator.h"

#include "hintrow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{

// The signal bar: two cells of half-cell steps, a full block, a left half block or a light
// shade for the part not reached.
constexpr int barCells = 2;
constexpr char fullCell = '\xDB', halfCell = '\xDD', emptyCell = '\xB0';

std::string signalBar(int signal)
{
    // Any signal at all shows at least a half cell.
    const int halves = (std::min(std::max(signal, 0), 100) * barCells * 2 + 99) / 100;
    std::string bar;
    for (int c = 0; c < barCells; ++c) {
        const int h = halves - 2 * c;
        bar += h >= 2 ? fullCell : h == 1 ? halfCell : emptyCell;
    }
    return bar;
}

} // namespace

TIndicator::TIndicator(const TRect &bounds, THintRow *aOverflow) noexcept
    : TView(bounds), overflow(aOverflow)
{
    growMode = gfGrowLoY | gfGrowHiY;
}

TRadioTextRow::TRadioTextRow(const TRect &bounds) noexcept : TView(bounds)
{
    // Hidden while there is no text, so that the dialog's own background shows there.
    state &= ushort(~sfVisible);
}

TPalette &TRadioTextRow::getPalette() const
{
    static TPalette palette("\x06", 1);
    return palette;
}

void TRadioTextRow::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    b.moveStr(0, shown.substr(0, std::size_t(width)).c_str(), color);
    writeLine(0, 0, size.x, 1, b);
}

void TRadioTextRow::follow(const TTunerState &tuner)
{
    std::string text = tuner.heardHere() ? tuner.heard.rdsText : std::string();
    if (text == shown)
        return;
    shown = std::move(text);
    if (shown.empty())
        hide();
    else if (!getState(sfVisible))
        show();
    else
        drawView();
}

TPalette &TIndicator::getPalette() const
{
    static TPalette palette("\x06", 1);
    return palette;
}

void TIndicator::shutDown()
{
    overflow = nullptr;
    TView::shutDown();
}

void TIndicator::follow(const TTunerState &tuner)
{
    std::vector<std::string> now;
    if (const std::uint32_t kHz = tuner.playingElsewhereKHz(); kHz != 0) {
        // The PC's right-pointing triangle, then the MHz the card plays.
        char mhz[16];
        std::snprintf(mhz, sizeof mhz, "\x10 %.2f", kHz / 1000.0);
        now.push_back(mhz);
    }
    if (tuner.seek > 0)
        now.push_back("поиск >"_cp866);
    else if (tuner.seek < 0)
        now.push_back("< поиск"_cp866);
    if (tuner.muted())
        now.push_back("тихо"_cp866);
    if (tuner.noSound)
        now.push_back("нет звука"_cp866);
    if (tuner.heardHere()) {
        const TTunerState::THeard &h = tuner.heard;
        if (h.station)
            now.push_back("станция"_cp866);
        if (h.signal >= 0)
            now.push_back(signalBar(h.signal));
        if (!h.rdsName.empty())
            now.push_back(h.rdsName);
        if (h.stereo)
            now.push_back("стерео"_cp866);
    }
    if (now == words && (overflow ? overflow->extraRoom() : 0) == sharedRoom)
        return;
    words = std::move(now);
    relayout();
}

void TIndicator::layout(std::string &inside, std::string &rest) const
{
    // In order of what matters most, each word goes where it first fits: the indicator, one
    // blank apart, else the hint row's end, two blanks apart, else nowhere.
    const std::size_t room = std::size_t(std::max(int(size.x), 0));
    const std::size_t restRoom = overflow ? overflow->extraRoom() : 0;
    for (const std::string &w : words) {
        if (inside.size() + (inside.empty() ? 0 : 1) + w.size() <= room)
            inside += (inside.empty() ? "" : " ") + w;
        else if (rest.size() + (rest.empty() ? 0 : 2) + w.size() <= restRoom)
            rest += (rest.empty() ? "" : "  ") + w;
    }
}

void TIndicator::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0)
        return;
    std::string inside, rest;
    layout(inside, rest);
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    b.moveStr(0, inside.c_str(), color);
    writeLine(0, 0, size.x, 1, b);
}

void TIndicator::relayout()
{
    sharedRoom = overflow ? overflow->extraRoom() : 0;
    drawView();
    if (overflow) {
        std::string inside, rest;
        layout(inside, rest);
        overflow->setExtra(rest);
    }
}
