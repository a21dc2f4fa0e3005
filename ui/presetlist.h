#pragma once
// TPresetList: one column of the tuner's presets (the frequency texts or the station names),
// shown and edited in place over a string collection that the program core owns.

#include <tvision/tv.h>

/// Broadcast from a preset list to its owner when Enter is pressed on a row: edit it in place.
const ushort cmEditPreset = 59;

class TPresetList : public TListViewer
{
public:
    /// One column over aCollection, scrolled by aVScrollBar (both columns share it, which keeps
    /// their focused rows together). The collection must end with its empty entry, the place
    /// where a new preset is typed; the list never deletes the collection itself.
    TPresetList(const TRect &bounds, TScrollBar *aVScrollBar, TNSCollection *aCollection) noexcept;
    ~TPresetList() override;

    /// Entry item, cut to maxLen characters; dest holds maxLen + 1 bytes.
    void getText(char *dest, int item, short maxLen) override;
    /// Tells the owner of a double click (cmListItemSelected), Esc (a cmQuit broadcast that
    /// leaves the key alive) and Enter (cmEditPreset), then does the list's usual handling.
    void handleEvent(TEvent &event) override;
    /// Replaces the focused entry by a copy of text; on the trailing empty entry the copy is
    /// added in front of it instead, so the list grows by one row.
    virtual void storeText(const char *text);
    /// An empty entry in front of the focused one.
    void insertEmpty();
    /// Removes the focused entry, unless it is the trailing empty one.
    void deleteFocused();

    TNSCollection *collection;
};
