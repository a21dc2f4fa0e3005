#pragma once
// TTunerDialog: the tuner's one window, over the whole screen: two preset columns, the tuning
// bar, the frequency display, the seek and sound buttons and the option boxes.

#include <tvision/tv.h>

#include <cstdint>

class TPresetList;

/// The dialog's commands. 104 is not used.
const ushort cmSound = 100, cmSeekUp = 101, cmSeekDown = 102, cmRemember = 103, cmSeekStep = 105,
             cmSeekStop = 106;

/// The smallest dialog whose controls all have room: below 75 columns the option boxes run into
/// the "-->" button; below 11 rows the preset columns have no row left.
const int minTunerWidth = 75, minTunerHeight = 11;

class TTunerDialog : public TDialog
{
public:
    /// The controls over bounds, filled from settings and radio; the card's sound is turned on.
    /// The preset lists edit aFreqs and aNames in place; the dialog does not own them.
    TTunerDialog(const TRect &bounds, const char *aTitle, TNSCollection *aFreqs,
                 TNSCollection *aNames) noexcept;
    ~TTunerDialog() override;

    /// rec is a TunerSettings: the option bits (with the auto-save bit it held before moved to
    /// optAutoSaveWasOn), the tuning position and the focused preset.
    void getData(void *rec) override;
    void handleEvent(TEvent &event) override;
    /// At least the smallest size, however small the screen gets.
    void sizeLimits(TPoint &min, TPoint &max) override;
    /// The controls follow the new size, and an edit line in use stays over its row.
    void changeBounds(const TRect &bounds) override;

    TScrollBar *presetScrollBar;
    TScrollBar *tuningBar;
    TCheckBoxes *optionBoxes;
    TPresetList *freqList;
    TPresetList *nameList;
    TPresetList *editList;
    TInputLine *editLine;
    TInputLine *freqLine;
    uchar soundEnabled;
    short seekDirection;

private:
    void handleCommand(TEvent &event);
    void handleKey(TEvent &event);
    void handleBroadcast(TEvent &event);
    void followTuning();
    void followPreset();
    void startSeek(short direction);
    /// The user's sound setting and the card's sound, always together.
    void setSound(bool on);
    void startEdit(TPresetList *list);
    void placeEditLine();
    void checkEdit();
    /// The frequency of the tuning bar's position, in kHz.
    std::uint32_t barFrequency() const;
    void showFrequency(std::uint32_t kHz);
    bool editing() const;
    bool listCurrent() const;
};
