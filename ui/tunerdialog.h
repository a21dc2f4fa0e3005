#pragma once
// TTunerDialog: the tuner's one window, over the whole screen: two preset columns, the tuning
// bar, the frequency display, the seek and sound buttons and the option boxes.

#include "tunerstate.h"

#include <tvision/tv.h>

#include <cstdint>
#include <string>
#include <vector>

class TBandScan;
class TPresetList;
class THintRow;
class TIndicator;
class TRadioTextRow;

/// The dialog's commands. 104 is not used.
const ushort cmSound = 100, cmSeekUp = 101, cmSeekDown = 102, cmRemember = 103, cmSeekStep = 105,
             cmSeekStop = 106;
/// F9 or a click on its hint: a scan of the whole band that adds the stations it finds.
const ushort cmBandScan = 107;
/// Broadcast by the application's idle hook to the desktop whenever no seek step is due: the
/// scan window makes its next step, the dialog its station test when one is due.
const ushort cmTunerIdle = 109;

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
    /// On a new screen size the window takes it; moved with Ctrl-F5, it keeps its offset as
    /// far as the new screen leaves room for its smallest size, and ends at the screen's edge.
    void calcBounds(TRect &bounds, TPoint delta) override;

    /// Whether the card stays on a seek's station while the focused preset is elsewhere.
    bool holdsSeekResult() const { return seekHeldRow >= 0; }
    /// What the card is doing, as the dialog last handed it to its followers.
    const TTunerState &tunerState() const { return tuner; }

    TScrollBar *presetScrollBar;
    TScrollBar *tuningBar;
    TCheckBoxes *optionBoxes;
    TPresetList *freqList;
    TPresetList *nameList;
    TPresetList *editList;
    TInputLine *editLine;
    TInputLine *freqLine;
    // The views added in the dialog's free cells. They show what the record tells them
    // (tunerState()), and are never replaced.
    THintRow *const hintRow;
    TIndicator *const indicator;
    TRadioTextRow *const radioTextRow;
    /// The card in use, named in the bottom frame line.
    TView *const cardLabel;
    uchar soundEnabled;
    short seekDirection;

private:
    void handleCommand(TEvent &event);
    void handleKey(TEvent &event);
    void handleBroadcast(TEvent &event);
    void followTuning();
    void followPreset();
    /// After a seek that ended on the focused preset's row: that row no longer retunes the card.
    void holdSeekResult();
    /// At the first event: tunes a card that asks for it to the bar when no preset was tuned.
    void tuneAtStart();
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
    /// The band scan in its window; the stations found that are no preset yet are added.
    void scanBand();
    /// The stations found that are no preset yet go in before the trailing row; returns how
    /// many did.
    int addFoundStations(const TBandScan &scan);
    /// The frequencies of the presets (the trailing row not).
    std::vector<std::uint32_t> presetFrequencies() const;
    /// The idle station test for the indicator, at most once a second.
    void testStationWhenDue();
    /// What the card has to tell between station tests: a new name reaches the indicator.
    void takeCardNews();
    /// Whether the indicator tests the card while idle: it is tuned, and no seek or scan has it.
    bool stationTestWanted() const;
    /// Takes what the card tells at its frequency, after a station test that found station.
    void hearCard(bool station);
    /// What the card and the dialog do now, into the record (what was heard, the edit and the
    /// notice are kept there as they happen).
    void fillState();
    /// The record to each follower.
    void publish();
    /// Whether an edit runs, for the hints, and the notice's end once its time is up.
    void updateHints();
    /// Ends a station test whose answer is still awaited, before the card is asked anything
    /// else, without its answer; the next test comes at the next idle moment.
    void settleStationTest();
    /// The help window over the dialog, until Esc or its close box.
    void showHelp();
    /// A line in the hint row's place for a few seconds, or until a key or a click.
    void showNotice(const std::string &text);

    /// What the card is doing; the followers show it.
    TTunerState tuner;
    std::vector<TTunerFollower *> followers;
    std::uint64_t nextStationTest = 0; ///< ms on the terminal's clock
    /// A station test in two halves is awaiting its answer, ready at testReadyAt ms.
    bool testAwaited = false;
    std::uint64_t testStartedAt = 0, testReadyAt = 0;
    std::uint64_t noticeUntil = 0; ///< ms; 0: no notice
    /// The focused preset's frequency that the card refused last (0: none), kept as it is.
    std::uint32_t refusedKHz = 0;
    /// The row focused when a seek ended, and its preset's frequency: while the focus stays on
    /// it, the card stays on the seek's station (-1: no seek holds a row).
    ccIndex seekHeldRow = -1;
    bool startDone = false;
    std::uint32_t seekHeldKHz = 0;
};
