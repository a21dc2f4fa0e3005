#pragma once
// TBandScan: a scan of the card's whole band, bottom to top, one position at a time, with the
// seek's station test. Runs of neighbouring positions that report a station count as one
// station, at the run's middle. A card with a fast scan of its own does the band in one go.

#include <cards/radiocard.h>

#include <cstdint>
#include <string>
#include <vector>

class TBandScan
{
public:
    /// A scan of card's band. When it ends, the card goes back to returnKHz (unless 0) and
    /// has its sound on again when soundOn.
    TBandScan(TRadioCard &aCard, std::uint32_t aReturnKHz, bool aSoundOn) noexcept;

    /// Mutes the card.
    void start();
    /// The next piece of work: the card's fast scan the first time, if it has one; else one
    /// position tuned and tested. False once the whole band is done.
    bool step();
    bool done() const { return next >= positions(); }
    /// Ends the scan, whole or cut short: the run in progress counts, and the card goes back
    /// to its frequency and sound.
    void finish();

    /// The positions of the band (421 for 87.00 to 108.00 MHz in 50 kHz steps), and how many
    /// have been done.
    int positions() const;
    int position() const { return next; }
    /// The frequency of the position tested last (the band's bottom before the first).
    std::uint32_t testedKHz() const;
    /// The stations found so far, in frequency order.
    const std::vector<TFoundStation> &found() const { return stations; }

private:
    std::uint32_t positionKHz(int p) const;
    void closeRun();

    TRadioCard &card;
    std::uint32_t returnKHz;
    bool soundOn;
    bool askedFast = false;
    bool finished = false;
    int next = 0;
    int runFirst = -1; ///< the first position of the run of stations in progress, -1 none
    int runLast = -1;
    std::string runName;         ///< the first RDS name heard in the run
    std::vector<int> runSignals; ///< the signal at each position of the run (-1: not graded)
    std::vector<TFoundStation> stations;
};
