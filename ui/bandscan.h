#pragma once
// TBandScan: a scan of the card's whole band, bottom to top, one position at a time, with the
// seek's station test. Runs of neighbouring positions that report a station count as one
// station, at the run's middle. On a card that receives RDS, the stations found without a name
// are then visited in turn, each listened to until its name is complete, within bounds. A card with
// a fast scan of its own does the band on its own threads, and the scan follows it.

#include "tunerstate.h"

#include <radio/radiocard.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TBandScan
{
public:
    /// The listen for the RDS name at one station lasts until the name is complete, or no RDS
    /// block has come for nameSilenceMs (on a card that counts its blocks), or nameListenMs at
    /// most; between two looks at what the card has heard it waits nameLookMs (so that Esc is
    /// served as often).
    static constexpr unsigned nameListenMs = 3000, nameSilenceMs = 500, nameLookMs = 50;

    /// A scan of card's band. When it ends, the card goes back to returnKHz (unless 0) and
    /// has its sound on again when soundOn.
    TBandScan(TRadioCard &aCard, std::uint32_t aReturnKHz, bool aSoundOn) noexcept;
    /// A scan of card's band from what the tuner does: the card goes back to its frequency
    /// (the tuning bar's, when it has none yet) and has its sound on again when the user's
    /// setting says so.
    TBandScan(TRadioCard &aCard, const TTunerState &tuner) noexcept;

    /// Frequencies whose stations need no name (the presets, which the scan does not add):
    /// they are not listened to.
    void skipNames(std::vector<std::uint32_t> kHz) { known = std::move(kHz); }
    /// Whether station i of found() has one of skipNames' frequencies where the scan heard it
    /// or a step beside: a preset of it is there already.
    bool isKnown(std::size_t i) const;
    /// Mutes the card.
    void start();
    /// The next piece of work: one position tuned and tested, one look for a name, or news of
    /// the card's own fast scan. False once the scan is done.
    bool step();
    bool done() const { return phase == over; }
    /// Ends the scan, whole or cut short: the run in progress counts, a fast scan is stopped
    /// with what it found, and the card goes back to its frequency and sound.
    void finish();

    /// The positions of the band (421 for 87.00 to 108.00 MHz in 50 kHz steps), and how many
    /// have been tested step by step.
    int positions() const;
    int position() const { return next; }
    /// The frequency tested last, or listened to for a name (the band's bottom before the
    /// first).
    std::uint32_t testedKHz() const;
    /// Whether the scan listens at the stations found for their names.
    bool naming() const;
    /// The share of the work in hand done, 0 to 1: of the band while it is measured, of the
    /// stations to name while they are listened to.
    double progress() const;
    /// The stations found so far, in frequency order.
    const std::vector<TFoundStation> &found() const { return stations; }

private:
    enum Phase { sweep, names, fast, over };

    std::uint32_t positionKHz(int p) const;
    void closeRun();
    void startNames();
    void nameNext();
    void takeFast(int result);

    TRadioCard &card;
    std::uint32_t returnKHz;
    bool soundOn;
    Phase phase = sweep;
    bool askedFast = false;
    bool byCard = false; ///< the card's own fast scan does the work
    bool finished = false;
    int next = 0;
    int runFirst = -1; ///< the first position of the run of stations in progress, -1 none
    int runLast = -1;
    std::string runName;         ///< the first RDS name heard in the run
    std::vector<int> runSignals; ///< the signal at each position of the run (-1: not graded)
    std::vector<TFoundStation> stations;
    /// For each station, the lowest and the highest frequency where it was heard.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heardAt;
    std::vector<std::uint32_t> known;
    std::vector<std::size_t> toName; ///< the stations to listen to, by index
    std::size_t nameAt = 0;          ///< of toName, the one listened to
    unsigned listenedMs = 0;
    long blocksSeen = -1;     ///< the card's RDS block count at the last look (-1: none)
    unsigned silentSince = 0; ///< listenedMs when that count last changed
    TScanProgress fastState;
};
