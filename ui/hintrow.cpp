#include "hintrow.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace
{

/// One hint: its keys ("Ins/Del": one key each side of the slash, "< >" one each side of the
/// blank) and what they do. Short, a hint is its keys alone.
struct THint {
    const char *keys;
    const char *what;
    ushort codes[2];
};

const THint tuningHints[] = {
    {"Enter", "правка"_cp866, {kbEnter, 0}}, {"Ins/Del", "строка"_cp866, {kbIns, kbDel}},
    {"< >", "поиск"_cp866, {'<', '>'}},      {"F9", "скан"_cp866, {kbF9, 0}},
    {"F1", "справка"_cp866, {kbF1, 0}},      {"Esc", "выход"_cp866, {kbEsc, 0}},
};
const THint editingHints[] = {
    {"Enter", "сохранить"_cp866, {kbEnter, 0}},
    {"Esc", "отмена"_cp866, {kbEsc, 0}},
};

constexpr int gap = 2;
// The hints start under the preset columns' left edge.
constexpr int firstColumn = 1;

std::span<const THint> hintsOf(THintRow::THintMode mode)
{
    if (mode == THintRow::hmEditing)
        return editingHints;
    return tuningHints;
}

int hintLength(const THint &h, bool isShort)
{
    return int(std::strlen(h.keys)) + (isShort ? 0 : 1 + int(std::strlen(h.what)));
}

/// The columns the hints take when the last shortCount of them are short: where the last one
/// that fits into width ends (0: none fits).
int hintsEnd(std::span<const THint> hints, int shortCount, int width)
{
    int at = firstColumn, end = 0;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const bool isShort = int(hints.size() - i) <= shortCount;
        const int to = at + hintLength(hints[i], isShort);
        if (to > width)
            break;
        end = to;
        at = to + gap;
    }
    return end;
}

} // namespace

struct THintRow::TPlacedKey {
    int from, to;
    ushort code;
};

THintRow::THintRow(const TRect &bounds) noexcept : TView(bounds)
{
    growMode = gfGrowLoY | gfGrowHiY | gfGrowHiX;
}

TPalette &THintRow::getPalette() const
{
    static TPalette palette("\x06", 1);
    return palette;
}

int THintRow::extraRoom() const
{
    if (!notice.empty())
        return std::max(0, size.x - 1 - (firstColumn + int(notice.size())) - gap);
    const std::span<const THint> hints = hintsOf(mode);
    // One blank at the right edge, as at the left.
    return std::max(0, size.x - 1 - hintsEnd(hints, int(hints.size()), size.x) - gap);
}

int THintRow::placeKeys(TPlacedKey *keys, int capacity, std::string *text) const
{
    if (!notice.empty()) {
        if (text)
            *text = std::string(firstColumn, ' ') + notice;
        return 0;
    }
    const std::span<const THint> hints = hintsOf(mode);
    // As many hints as can keep their words while the extra text still fits after them,
    // shortening from the last one.
    int shortCount = 0;
    if (!extra.empty())
        while (shortCount < int(hints.size()) &&
               hintsEnd(hints, shortCount, size.x) + gap + int(extra.size()) > size.x - 1)
            ++shortCount;
    int count = 0, at = firstColumn;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const THint &h = hints[i];
        const bool isShort = int(hints.size() - i) <= shortCount;
        const int to = at + hintLength(h, isShort);
        if (to > size.x)
            break;
        if (text) {
            text->resize(std::size_t(at), ' ');
            *text += h.keys;
            if (!isShort)
                *text += std::string(" ") + h.what;
        }
        // Each key of the hint is its own part of the text; the words go with the last key.
        const char *keysText = h.keys;
        const char *split = std::strpbrk(keysText, "/ ");
        const int keysLength = int(std::strlen(keysText));
        const int firstEnd = split && h.codes[1] ? int(split - keysText) : keysLength;
        if (count < capacity)
            keys[count++] = {at, split && h.codes[1] ? at + firstEnd : to, h.codes[0]};
        if (split && h.codes[1] && count < capacity)
            keys[count++] = {at + firstEnd + 1, to, h.codes[1]};
        at = to + gap;
    }
    return count;
}

std::string THintRow::hintText() const
{
    std::string text;
    placeKeys(nullptr, 0, &text);
    return text;
}

void THintRow::draw()
{
    const TColorAttr color = TColorAttr(getColor(1) & 0xFF);
    const int width = size.x > maxViewWidth ? maxViewWidth : size.x;
    if (width <= 0)
        return;
    TDrawBuffer b;
    b.moveChar(0, ' ', color, ushort(width));
    const std::string text = hintText();
    b.moveStr(0, text.substr(0, std::size_t(width)).c_str(), color);
    if (!extra.empty() && int(extra.size()) <= extraRoom())
        b.moveStr(ushort(width - 1 - int(extra.size())), extra.c_str(), color);
    writeLine(0, 0, size.x, 1, b);
}

void THintRow::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    if (event.what != evMouseDown)
        return;
    TPlacedKey keys[16];
    const int count = placeKeys(keys, int(std::size(keys)), nullptr);
    const TPoint p = makeLocal(event.mouse.where);
    for (int i = 0; i < count; ++i) {
        if (p.x >= keys[i].from && p.x < keys[i].to) {
            TEvent press{};
            press.what = evKeyDown;
            press.keyDown.keyCode = keys[i].code;
            press.keyDown.controlKeyState = 0;
            putEvent(press);
            break;
        }
    }
    clearEvent(event);
}

void THintRow::setExtra(const std::string &text)
{
    if (text == extra)
        return;
    extra = text;
    drawView();
}

void THintRow::follow(const TTunerState &tuner)
{
    const THintMode now = tuner.editing ? hmEditing : hmTuning;
    if (now == mode && tuner.notice == notice)
        return;
    mode = now;
    notice = tuner.notice;
    drawView();
}
