#include "tunerdialog.h"

#include "bandscan.h"
#include "cardlabel.h"
#include "helpwindow.h"
#include "hintrow.h"
#include "indicator.h"
#include "presetlist.h"
#include "scanwindow.h"
#include "tunerapp.h"

#include <radio/radiocard.h>
#include <settings/settings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

namespace
{

// How each control follows a new dialog size: an edge given from the dialog's right or bottom
// side keeps its distance to that side, an edge given from the left or top keeps its place.
constexpr uchar followsBottom = gfGrowLoY | gfGrowHiY;
constexpr uchar followsBottomRight = gfGrowLoX | gfGrowLoY | gfGrowHiX | gfGrowHiY;

// A name may be as long as the settings file holds it: the in-place editor takes at least this
// many characters, and a longer name whole, up to the most a list hands out (getText's limit).
constexpr int minNameEdit = 255, maxNameEdit = 0x7FFF;

template <class View> View *placed(View *view, uchar growMode)
{
    view->growMode = growMode;
    return view;
}

// The band a preset's frequency may lie in, whatever part of it the card reaches (kHz).
constexpr std::uint32_t presetBandLow = 87000, presetBandHigh = 108000;

// The indicator's own station test while nothing else tests the card: at most this often.
constexpr std::uint64_t stationTestIntervalMs = 1000;

std::uint64_t clockMs()
{
    TPlatform *p = TScreen::currentPlatform();
    return p ? p->now() : 0;
}

// A notice in the hint row's place stays this long, unless a key or a click ends it first.
constexpr std::uint64_t noticeMs = 5000;

/// The settings file's full name as the user reads it (CP866).
std::string settingsFileName()
{
    if (!settingsPath)
        return {};
    std::string path = settingsPath;
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    std::string shown = cp866::fromUtf8(path);
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return shown;
}

/// The card in use, in the bottom frame line of a dialog over b from its third cell, as far as
/// it reaches (hidden when it has no room).
TView *newCardLabel(const TRect &b)
{
    std::string card = radio.description();
    const int cardRoom = std::max(0, b.b.x - b.a.x - 4);
    card = card.substr(0, std::size_t(std::max(cardRoom - 2, 0)));
    const int cardWidth = std::min(int(card.size()) + 2, cardRoom);
    auto *label =
        new TCardLabel(TRect(b.a.x + 2, b.b.y - 1, b.a.x + 2 + cardWidth, b.b.y), std::move(card));
    if (cardWidth <= 2)
        label->hide();
    return label;
}

/// The frequency as the dialog shows and stores it: MHz, two decimals, at least six characters.
void formatFrequency(char *dest, std::size_t size, std::uint32_t kHz)
{
    std::snprintf(dest, size, "%-6.2f", kHz / 1000.0);
}

} // namespace

TTunerDialog::TTunerDialog(const TRect &bounds, const char *aTitle, TNSCollection *aFreqs,
                           TNSCollection *aNames) noexcept
    : TWindowInit(&TTunerDialog::initFrame), TDialog(bounds, aTitle), editList(nullptr),
      // Views that only show and never take the focus: the key hints in the free row between
      // the preset columns and the buttons, the indicator in the free cells between the
      // frequency display and "Ручная настройка", the RadioText in the free cells right of
      // "Ручная настройка" to the frame, and the card in use in the bottom frame line.
      hintRow(new THintRow(TRect(bounds.a.x + 1, bounds.b.y - 7, bounds.b.x - 1, bounds.b.y - 6))),
      indicator(new TIndicator(
          TRect(bounds.a.x + 10, bounds.b.y - 3, bounds.a.x + 20, bounds.b.y - 2), hintRow)),
      radioTextRow(placed(
          new TRadioTextRow(TRect(bounds.a.x + 41, bounds.b.y - 3, bounds.b.x - 1, bounds.b.y - 2)),
          gfGrowLoY | gfGrowHiX | gfGrowHiY)),
      cardLabel(newCardLabel(bounds)), soundEnabled(1),
      seekDirection(0), followers{hintRow, indicator, radioTextRow},
      nextStationTest(clockMs() + stationTestIntervalMs)
{
    const TRect &b = bounds;
    options |= ofCentered;
    // The dialog takes every new size of the screen (but never less than its smallest).
    growMode = gfGrowHiX | gfGrowHiY;

    insert(new TStaticText(TRect(b.a.x + 3, b.a.y + 2, b.a.x + 12, b.a.y + 3), " Частота "_cp866));
    insert(new TStaticText(TRect(b.a.x + 35, b.a.y + 2, b.a.x + 60, b.a.y + 3),
                           " Название радиостанции "_cp866));

    presetScrollBar =
        placed(new TScrollBar(TRect(b.a.x + 17, b.a.y + 3, b.a.x + 18, b.b.y - 7)), gfGrowHiY);
    insert(new TLabel(TRect(b.a.x + 20, b.a.y + 1, b.a.x + 50, b.a.y + 2),
                      "Фиксированные настройки"_cp866, presetScrollBar));

    optionBoxes = placed(new TCheckBoxes(TRect(b.b.x - 25, b.b.y - 5, b.b.x - 2, b.b.y - 3),
                                         new TSItem("Бесшумный поиск"_cp866,
                                                    new TSItem("Автосохранение"_cp866, nullptr))),
                         followsBottomRight);
    insert(placed(new TLabel(TRect(b.b.x - 20, b.b.y - 6, b.b.x - 7, b.b.y - 5), "Установки"_cp866,
                             optionBoxes),
                  followsBottomRight));

    tuningBar = placed(new TScrollBar(TRect(b.a.x + 1, b.b.y - 2, b.b.x - 1, b.b.y - 1)),
                       gfGrowLoY | gfGrowHiX | gfGrowHiY);

    freqList = placed(new TPresetList(TRect(b.a.x + 2, b.a.y + 3, b.a.x + 15, b.b.y - 7),
                                      presetScrollBar, aFreqs),
                      gfGrowHiY);
    nameList = placed(new TPresetList(TRect(b.a.x + 20, b.a.y + 3, b.b.x - 2, b.b.y - 7),
                                      presetScrollBar, aNames),
                      gfGrowHiX | gfGrowHiY);

    insert(
        placed(new TStaticText(TRect(b.a.x + 1, b.b.y - 4, b.a.x + 10, b.b.y - 3), "Частота"_cp866),
               followsBottom));

    // The in-place editor starts from the name column's left edge to the column given by the
    // name column's width; an edit gives it the width of the column it edits.
    const int nameWidth = nameList->size.x;
    editLine = placed(new TInputLine(TRect(nameList->origin.x, 3, nameWidth, 4), minNameEdit + 1),
                      gfGrowHiX);
    editLine->hide();

    freqLine = placed(new TInputLine(TRect(b.a.x + 1, b.b.y - 3, b.a.x + 10, b.b.y - 2), 9),
                      followsBottom);

    tuningBar->options |= ofSelectable;
    tuningBar->setRange(0, int((radio.maxFreq - radio.minFreq) / radio.step));

    if (settings.options & optSilentSeek)
        optionBoxes->press(0);
    if (settings.options & optAutoSave)
        optionBoxes->press(1);

    tuningBar->setValue(settings.tuningPos);
    freqList->focusItemNum(settings.presetIndex);
    nameList->focusItemNum(settings.presetIndex);

    freqLine->options = 0;
    showFrequency(barFrequency());

    insert(freqList);
    insert(nameList);
    insert(presetScrollBar);
    insert(tuningBar);
    insert(placed(new TLabel(TRect(b.a.x + 20, b.b.y - 3, b.a.x + 40, b.b.y - 2),
                             "Ручная настройка"_cp866, tuningBar),
                  followsBottom));
    insert(placed(new TButton(TRect(b.a.x + 15, b.b.y - 5, b.a.x + 22, b.b.y - 3), "~<~--",
                              cmSeekDown, bfNormal),
                  followsBottom));
    insert(placed(new TButton(TRect(b.a.x + 25, b.b.y - 5, b.a.x + 40, b.b.y - 3),
                              "Запомнить"_cp866, cmRemember, bfNormal),
                  followsBottom));
    insert(placed(new TButton(TRect(b.a.x + 43, b.b.y - 5, b.a.x + 50, b.b.y - 3), "--~>~",
                              cmSeekUp, bfNormal),
                  followsBottom));
    insert(placed(new TStaticText(TRect(b.a.x + 20, b.b.y - 6, b.a.x + 45, b.b.y - 5),
                                  "Автопоиск радиостанций"_cp866),
                  followsBottom));
    insert(placed(new TButton(TRect(b.a.x + 2, b.b.y - 6, b.a.x + 10, b.b.y - 4), "Звук"_cp866,
                              cmSound, bfDefault),
                  followsBottom));
    insert(optionBoxes);
    insert(editLine);
    insert(freqLine);
    insert(hintRow);
    insert(indicator);
    insert(radioTextRow);
    insert(cardLabel);

    nameList->select();
    radio.unmute();
}

TTunerDialog::~TTunerDialog()
{
    // The card is left as it would be after a whole station test.
    settleStationTest();
}

void TTunerDialog::getData(void *rec)
{
    auto &data = *static_cast<TunerSettings *>(rec);
    data.options = short((data.options << 1) & optAutoSaveWasOn);
    if (optionBoxes->mark(0))
        data.options |= optSilentSeek;
    if (optionBoxes->mark(1))
        data.options |= optAutoSave;
    data.tuningPos = short(tuningBar->value);
    // presetIndex is 16 bits: a focus further down is kept as the last row it can name, which
    // the next run focuses, rather than as a negative number.
    data.presetIndex = std::int16_t(std::min<ccIndex>(freqList->focused, INT16_MAX));
}

void TTunerDialog::sizeLimits(TPoint &min, TPoint &max)
{
    TDialog::sizeLimits(min, max);
    min.x = std::max(min.x, minTunerWidth);
    min.y = std::max(min.y, minTunerHeight);
    max.x = std::max(max.x, min.x);
    max.y = std::max(max.y, min.y);
}

void TTunerDialog::calcBounds(TRect &bounds, TPoint delta)
{
    TDialog::calcBounds(bounds, delta);
    if (!owner)
        return;
    const TRect screen = owner->getExtent();
    bounds.a.x =
        std::clamp(bounds.a.x, screen.a.x, std::max(screen.a.x, screen.b.x - minTunerWidth));
    bounds.a.y =
        std::clamp(bounds.a.y, screen.a.y, std::max(screen.a.y, screen.b.y - minTunerHeight));
    bounds.b.x = std::max(screen.b.x, bounds.a.x + minTunerWidth);
    bounds.b.y = std::max(screen.b.y, bounds.a.y + minTunerHeight);
}

void TTunerDialog::changeBounds(const TRect &bounds)
{
    TDialog::changeBounds(bounds);
    // The edited row may have moved with the new size: the edit line, and so the terminal's
    // cursor, follow it at once.
    if (editing())
        placeEditLine();
    // The hint row's end has another width now: the indicator's words are shared out anew.
    indicator->relayout();
}

void TTunerDialog::handleEvent(TEvent &event)
{
    // While the screen is too small for the window, nothing of it can be seen: clicks and
    // keys typed blind are dropped, but Esc (and Alt-F3's close) still end the tuner.
    if (screenTooSmall() &&
        ((event.what & evMouse) || (event.what == evKeyDown && event.keyDown.keyCode != kbEsc)))
        clearEvent(event);
    const ushort kind = event.what;
    switch (event.what) {
    case evMouseDown:
        // A hint is a key: a click on one does what the key does to the edit (Enter, Esc).
        if (editing() && !hintRow->mouseInView(event.mouse.where))
            editLine->hide();
        noticeUntil = 0;
        break;
    case evCommand:
        handleCommand(event);
        if (editing())
            editLine->hide();
        break;
    case evKeyDown:
        handleKey(event);
        break;
    case evBroadcast:
        handleBroadcast(event);
        break;
    case evMouseWheel:
        // The tuning bar runs from the band's bottom on the left to its top on the right:
        // the wheel turned up tunes up, where a scroll bar would go back towards its start.
        if (tuningBar->mouseInView(event.mouse.where)) {
            const uchar up = event.mouse.wheel & mwUp, down = event.mouse.wheel & mwDown;
            event.mouse.wheel = uchar((event.mouse.wheel & ~(mwUp | mwDown)) | (up ? mwDown : 0) |
                                      (down ? mwUp : 0));
        }
        break;
    default:
        break;
    }
    TDialog::handleEvent(event);
    // Broadcasts also arrive in the middle of a focus change (a view announcing that it got or
    // lost the focus): the edit line's state is judged once the whole event has been handled.
    if (kind != evBroadcast)
        checkEdit();
    // execView makes the dialog current (a focus change that reaches this handler) before it
    // puts the dialog on the desktop: the card follows only once the dialog is there, so that
    // the first screen does not wait for the card's first tuning.
    // During a band scan the scan has the card; the dialog only waits for it to end.
    if (!owner || tuner.scanning)
        return;
    followTuning();
    followPreset();
    tuneAtStart();
    fillState();
    updateHints();
    publish();
    // Left alone, the loop sleeps until the station test's answer is ready, or the next test
    // is due (or the card has news for the indicator, a name decoded), or the notice ends.
    if (testAwaited)
        TEventQueue::wakeAt(testReadyAt);
    else if (stationTestWanted()) {
        TEventQueue::wakeAt(nextStationTest);
        if (radio.abilities().news)
            TEventQueue::watch(radio.newsDescriptor());
    }
    if (noticeUntil != 0)
        TEventQueue::wakeAt(noticeUntil);
}

void TTunerDialog::handleCommand(TEvent &event)
{
    switch (event.message.command) {
    case cmSound:
        setSound(!soundEnabled);
        break;
    case cmSeekUp:
        if (tuningBar->value < tuningBar->maxVal)
            startSeek(1);
        break;
    case cmSeekDown:
        if (tuningBar->value > 0)
            startSeek(-1);
        break;
    case cmRemember:
        freqList->storeText(freqLine->data);
        // On the trailing row the frequency column has just grown: the name column follows.
        if (nameList->focused == nameList->range - 1)
            nameList->insertEmpty();
        nameList->select();
        break;
    case cmSeekStep:
        tuningBar->setValue(tuningBar->value + seekDirection);
        break;
    case cmSeekStop:
        seekDirection = 0;
        setSound(true);
        // A seek started from a preset column keeps what it found: the focused preset is tuned
        // again only once the focus moves to another row.
        holdSeekResult();
        // The seek stops at a station, or at a band edge without a test there.
        if (radio.frequency() > radio.minFreq && radio.frequency() < radio.maxFreq)
            hearCard(true);
        break;
    case cmBandScan:
        scanBand();
        break;
    default:
        return;
    }
    clearEvent(event);
}

void TTunerDialog::startSeek(short direction)
{
    if (optionBoxes->mark(0))
        setSound(false);
    seekDirection = direction;
    tuningBar->setValue(tuningBar->value + direction);
}

void TTunerDialog::handleKey(TEvent &event)
{
    const ushort key = event.keyDown.keyCode;
    noticeUntil = 0;
    if (key == kbF1) {
        // Over an edit too: the edit goes on once the help is closed.
        showHelp();
        clearEvent(event);
    } else if (key == kbEnter && editing()) {
        editList->storeText(editLine->data);
        editLine->hide();
        // A text stored on the trailing row grew its own column; the other one, still on its
        // trailing row, gets an empty entry so that both stay the same length.
        if (freqList->focused == freqList->range - 1)
            freqList->insertEmpty();
        if (nameList->focused == nameList->range - 1)
            nameList->insertEmpty();
        nameList->select();
        clearEvent(event);
    } else if (key == kbEsc) {
        if (seekDirection != 0)
            setSound(true);
        seekDirection = 0;
        if (editing()) {
            editLine->hide();
            nameList->select();
            clearEvent(event);
        }
    } else if (key == kbF9) {
        // As a command, so that it ends an edit as any command does.
        TEvent scan{};
        scan.what = evCommand;
        scan.message.command = cmBandScan;
        scan.message.infoPtr = nullptr;
        putEvent(scan);
        clearEvent(event);
    } else if ((key == kbIns || key == kbDel) && listCurrent()) {
        if (key == kbIns) {
            freqList->insertEmpty();
            nameList->insertEmpty();
        } else {
            freqList->deleteFocused();
            nameList->deleteFocused();
        }
        clearEvent(event);
    } else if ((key == kbTab || key == kbShiftTab) && editing()) {
        // Leaving the edit abandons it; the key then moves on from the list that was edited,
        // as it would have without the edit.
        editLine->hide();
        editList->select();
    } else if (editing()) {
        editLine->handleEvent(event);
    }
}

void TTunerDialog::handleBroadcast(TEvent &event)
{
    switch (event.message.command) {
    case cmListItemSelected:
        if (editing())
            editLine->hide();
        if (radio.frequency() != 0)
            tuningBar->setValue(short((radio.frequency() - radio.minFreq) / radio.step));
        showFrequency(barFrequency());
        tuningBar->select();
        clearEvent(event);
        break;
    case cmEditPreset:
        if (event.message.infoPtr == freqList || event.message.infoPtr == nameList) {
            startEdit(static_cast<TPresetList *>(event.message.infoPtr));
            clearEvent(event);
        }
        break;
    case cmTunerIdle:
        testStationWhenDue();
        takeCardNews();
        break;
    default:
        break;
    }
}

void TTunerDialog::startEdit(TPresetList *list)
{
    editList = list;
    placeEditLine();
    // A frequency is typed within its column's width; a name is never cut.
    int limit = list->size.x;
    if (list == nameList) {
        const auto *name = static_cast<const char *>(list->collection->at(list->focused));
        const std::size_t length = name ? std::strlen(name) : 0;
        limit = int(std::clamp<std::size_t>(length, minNameEdit, maxNameEdit));
    }
    editLine->setMaxLen(limit);
    list->getText(editLine->data, list->focused, short(limit));
    editLine->show();
    // Shown, it is the most recently inserted visible control and so becomes current; select
    // it all the same, and take the new text whole.
    editLine->select();
    editLine->selectAll(True);
}

void TTunerDialog::placeEditLine()
{
    TPresetList *list = editList;
    // The focused row may lie outside the rows shown when the list has just become shorter.
    if (list->focused < list->topItem || list->focused >= list->topItem + list->size.y) {
        list->focusItem(list->focused);
        list->drawView();
    }
    const int x = list->origin.x, y = list->origin.y + list->focused - list->topItem;
    TRect row(x, y, x + list->size.x, y + 1);
    if (editLine->getBounds() != row)
        editLine->locate(row);
}

void TTunerDialog::checkEdit()
{
    if (!editLine->getState(sfVisible))
        return;
    if (editing()) {
        // After a new screen size the edited row may have moved: the edit line follows it.
        placeEditLine();
        return;
    }
    // Shown but no longer current, the edit line was left by some other way (the focus moved
    // away): the edit is abandoned, and the view that took the focus keeps it.
    TView *keep = current;
    editLine->hide();
    if (keep && keep != current)
        keep->select();
}

void TTunerDialog::followTuning()
{
    if (!tuningBar->getState(sfSelected) && (seekDirection == 0 || seekPending != 0))
        return;
    const std::uint32_t target = barFrequency();
    if (radio.frequency() == target) {
        // The card can be there already (the seek's first step reaching the preset the card
        // plays, or a tuner on a coarser grid than the bar's): the seek still tests this step.
        if (seekDirection != 0) {
            showFrequency(target);
            seekPending = 1;
        }
        return;
    }
    // Every position of the bar lies in the band: only a card that failed (its device gone)
    // does not tune, and a seek on it ends where it is instead of running on untested.
    settleStationTest();
    const bool tuned = radio.setFrequency(target) == 0;
    showFrequency(radio.frequency());
    if (seekDirection != 0 && tuned) {
        seekPending = 1;
    } else if (seekDirection != 0) {
        seekDirection = 0;
        setSound(true);
    }
}

void TTunerDialog::followPreset()
{
    // The bar tunes the card itself: once it has the focus, no seek's result is held any more.
    if (tuningBar->getState(sfSelected))
        seekHeldRow = -1;
    if (!listCurrent() || seekDirection != 0)
        return;
    const auto *text = static_cast<const char *>(freqList->collection->at(freqList->focused));
    if (!text || !*text)
        return;
    const std::uint32_t kHz = parseFrequency(text);
    if (seekHeldRow >= 0) {
        if (freqList->focused == seekHeldRow && kHz == seekHeldKHz)
            return;
        seekHeldRow = -1;
    }
    if (radio.frequency() == kHz || (refusedKHz != 0 && kHz == refusedKHz))
        return;
    char normalised[16] = "";
    settleStationTest();
    if (radio.setFrequency(kHz) == 0) {
        refusedKHz = 0;
        formatFrequency(normalised, sizeof normalised, radio.frequency());
    } else if (kHz >= presetBandLow && kHz <= presetBandHigh) {
        // A frequency of the band that this card does not take (a receiver whose tuner ends
        // below 108 MHz, one pulled out) stays the preset's: the card is left where it is,
        // and not asked again until another frequency is focused.
        refusedKHz = kHz;
        return;
    }
    freqList->storeText(normalised);
}

void TTunerDialog::tuneAtStart()
{
    if (startDone)
        return;
    startDone = true;
    // A receiver that would play whatever its driver last held plays what the display shows.
    if (radio.frequency() == 0 && seekDirection == 0 && radio.abilities().tunesAtStart &&
        radio.setFrequency(barFrequency()) == 0)
        showFrequency(radio.frequency());
}

void TTunerDialog::holdSeekResult()
{
    seekHeldRow = -1;
    if (!listCurrent())
        return;
    const auto *text = static_cast<const char *>(freqList->collection->at(freqList->focused));
    if (!text || !*text)
        return;
    seekHeldRow = freqList->focused;
    seekHeldKHz = parseFrequency(text);
}

void TTunerDialog::setSound(bool on)
{
    settleStationTest();
    soundEnabled = on;
    if (on)
        radio.unmute();
    else
        radio.mute();
}

std::uint32_t TTunerDialog::barFrequency() const
{
    return radio.minFreq + radio.step * std::uint32_t(tuningBar->value);
}

void TTunerDialog::showFrequency(std::uint32_t kHz)
{
    tuner.shownKHz = kHz;
    formatFrequency(freqLine->data, std::size_t(freqLine->maxLen) + 1, kHz);
    freqLine->drawView();
}

bool TTunerDialog::editing() const
{
    return editLine->getState(sfSelected);
}

bool TTunerDialog::listCurrent() const
{
    return freqList->getState(sfSelected) || nameList->getState(sfSelected);
}

void TTunerDialog::scanBand()
{
    if (!owner)
        return;
    if (editing())
        editLine->hide();
    settleStationTest();
    // A seek in progress ends as Esc ends it, with the sound on, but only once the scan is
    // over: the card stays muted in between, so that a silent seek does not sound for a
    // moment. The scan then has the card to itself.
    if (seekDirection != 0) {
        seekDirection = 0;
        soundEnabled = 1;
    }
    seekPending = 0;
    fillState();
    TBandScan scan(radio, tuner);
    scan.skipNames(presetFrequencies());
    tuner.scanning = true;
    scan.start();
    fillState();
    publish();
    auto *window = new TScanWindow(owner->getExtent(), scan);
    owner->execView(window);
    TObject::destroy(window);
    scan.finish();
    tuner.scanning = false;
    const int added = addFoundStations(scan);
    const int known = int(scan.found().size()) - added;
    std::string notice = "Скан: станций не найдено"_cp866;
    if (added + known > 0) {
        notice = "Скан: добавлено в предустановки: "_cp866 + std::to_string(added);
        if (known > 0)
            notice += ", уже были там: "_cp866 + std::to_string(known);
    }
    showNotice(notice + ".");
    fillState();
    publish();
}

std::vector<std::uint32_t> TTunerDialog::presetFrequencies() const
{
    TNSCollection *freqs = freqList->collection;
    std::vector<std::uint32_t> kHz;
    for (ccIndex i = 0; i < freqs->getCount() - 1; ++i) // the trailing row is no preset
        if (const auto *text = static_cast<const char *>(freqs->at(i)); text && *text)
            kHz.push_back(parseFrequency(text));
    return kHz;
}

int TTunerDialog::addFoundStations(const TBandScan &scan)
{
    int added = 0;
    TNSCollection *freqs = freqList->collection, *names = nameList->collection;
    const bool onTrailing = freqList->focused == freqList->range - 1;
    const std::vector<TFoundStation> &found = scan.found();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const TFoundStation &s = found[i];
        if (scan.isKnown(i))
            continue;
        char text[16];
        formatFrequency(text, sizeof text, s.kHz);
        freqs->atInsert(freqs->getCount() - 1, newStr(text));
        names->atInsert(names->getCount() - 1, newStr(s.name.c_str()));
        ++added;
    }
    freqList->setRange(freqs->getCount());
    nameList->setRange(names->getCount());
    // The focus stays on its entry: on the trailing row it follows that row down.
    if (onTrailing) {
        freqList->focusItem(freqList->range - 1);
        nameList->focusItem(nameList->range - 1);
    }
    freqList->drawView();
    nameList->drawView();
    return added;
}

void TTunerDialog::testStationWhenDue()
{
    if (testAwaited) {
        if (clockMs() < testReadyAt)
            return;
        testAwaited = false;
        hearCard(radio.finishStationTest() != 0);
        // Such a test wakes the loop twice, to ask and to read: the next one comes two
        // intervals after this one began, so that the loop left alone still wakes at most
        // once a second.
        nextStationTest = testStartedAt + 2 * stationTestIntervalMs;
        return;
    }
    if (!stationTestWanted() || clockMs() < nextStationTest)
        return;
    if (!radio.abilities().waitingTest) {
        hearCard(radio.isTuned() != 0);
        return;
    }
    // A card whose test waits is asked now and read once the wait is over, with the loop
    // free for the keys in between.
    const int waitMs = radio.startStationTest();
    testAwaited = true;
    testStartedAt = clockMs();
    testReadyAt = testStartedAt + std::uint64_t(std::max(waitMs, 0));
}

void TTunerDialog::settleStationTest()
{
    if (!testAwaited)
        return;
    testAwaited = false;
    radio.cancelStationTest();
    nextStationTest = clockMs();
}

void TTunerDialog::takeCardNews()
{
    // A name decoded between two station tests is shown at once, for the station the last test
    // found.
    if (stationTestWanted() && radio.abilities().news && radio.takeNews() != 0 &&
        tuner.heard.kHz == radio.frequency()) {
        tuner.heard.rdsName = radio.rdsName();
        tuner.heard.rdsText = radio.rdsText();
    }
}

bool TTunerDialog::stationTestWanted() const
{
    return !tuner.scanning && seekDirection == 0 && radio.frequency() != 0;
}

void TTunerDialog::hearCard(bool station)
{
    TTunerState::THeard &heard = tuner.heard;
    heard.kHz = radio.frequency();
    heard.station = station;
    const TCardAbilities abilities = radio.abilities();
    heard.signal = abilities.signal ? radio.signalStrength() : -1;
    heard.stereo = abilities.stereo && radio.stereo() == 1;
    heard.rdsName = abilities.rds ? radio.rdsName() : std::string();
    heard.rdsText = abilities.rds ? radio.rdsText() : std::string();
    nextStationTest = clockMs() + stationTestIntervalMs;
}

void TTunerDialog::fillState()
{
    tuner.cardKHz = radio.frequency();
    tuner.barKHz = barFrequency();
    tuner.soundOn = soundEnabled != 0;
    // An unmute the card could not carry out leaves it silent: the indicator says so.
    tuner.stuckMuted = radio.stuckMuted() == 1;
    tuner.noSound = radio.soundFailed() != 0;
    tuner.seek = seekDirection;
}

void TTunerDialog::publish()
{
    // The hint row first: the indicator shares its words out with the room left at its end.
    for (TTunerFollower *f : followers)
        f->follow(tuner);
}

void TTunerDialog::updateHints()
{
    if (noticeUntil != 0 && clockMs() >= noticeUntil)
        noticeUntil = 0;
    if (noticeUntil == 0)
        tuner.notice.clear();
    tuner.editing = editing();
}

void TTunerDialog::showNotice(const std::string &text)
{
    noticeUntil = clockMs() + noticeMs;
    tuner.notice = text;
}

void TTunerDialog::showHelp()
{
    if (!owner)
        return;
    THelpFacts facts;
    facts.tuner = tuner;
    facts.card = radio.description();
    facts.settingsFile = settingsFileName();
    facts.station = stationFacts(radio);
    auto *window = new THelpWindow(getBounds(), facts);
    owner->execView(window);
    TObject::destroy(window);
}
