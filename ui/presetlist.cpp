/*
 * Shows one string collection as a single-column list and edits it at the focused row. Keys and
 * double clicks become broadcasts to the owner, while the edit methods change the collection, then
 * the range, then redraw. The last row is the empty entry that must remain.
 */
#include "presetlist.h"

#include <cstring>

TPresetList::TPresetList(const TRect &bounds, TScrollBar *aVScrollBar,
                         TNSCollection *aCollection) noexcept
    : TListViewer(bounds, 1, nullptr, aVScrollBar), collection(aCollection)
{
    setRange(collection->getCount());
}

TPresetList::~TPresetList() = default;

void TPresetList::getText(char *dest, int item, short maxLen)
{
    const char *text = nullptr;
    if (item >= 0 && item < collection->getCount())
        text = static_cast<const char *>(collection->at(item));
    std::size_t length = text ? std::strlen(text) : 0;
    // Clamped before the cast below, where a negative value would become a huge length.
    if (maxLen < 0)
        maxLen = 0;
    if (length > std::size_t(maxLen))
        length = std::size_t(maxLen);
    if (length)
        std::memcpy(dest, text, length);
    dest[length] = '\0';
}

void TPresetList::handleEvent(TEvent &event)
{
    if (event.what == evMouseDown && (event.mouse.eventFlags & meDoubleClick)) {
        message(owner, evBroadcast, cmListItemSelected, this);
        // Cleared so that the base list does not announce the same double click again.
        clearEvent(event);
    } else if (event.what == evKeyDown && event.keyDown.keyCode == kbEsc) {
        // The key stays alive: the dialog goes on to turn it into a cancel.
        message(owner, evBroadcast, cmQuit, this);
    } else if (event.what == evKeyDown && event.keyDown.keyCode == kbEnter) {
        message(owner, evBroadcast, cmEditPreset, this);
        clearEvent(event);
    }
    TListViewer::handleEvent(event);
}

void TPresetList::storeText(const char *text)
{
    // The copy goes in before the old entry is freed, so text may point into that entry. With 3
    // entries and row 1 focused, the old one moves to 2 and is freed; on row 2 the empty entry
    // moves to 3 and stays.
    collection->atInsert(focused, newStr(text ? text : ""));
    if (focused < range - 1)
        collection->atFree(focused + 1);
    else
        setRange(collection->getCount());
    drawView();
}

void TPresetList::insertEmpty()
{
    collection->atInsert(focused, newStr(""));
    setRange(collection->getCount());
    drawView();
}

void TPresetList::deleteFocused()
{
    if (focused >= range - 1)
        return;
    collection->atFree(focused);
    setRange(collection->getCount());
    drawView();
}
