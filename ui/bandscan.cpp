#include "bandscan.h"

#include <algorithm>

namespace
{

/// The seek's station test: the card reports a station three times in a row.
bool stationHere(TRadioCard &card)
{
    for (int test = 0; test < 3; ++test)
        if (card.isTuned() == 0)
            return false;
    return true;
}

} // namespace

TBandScan::TBandScan(TRadioCard &aCard, std::uint32_t aReturnKHz, bool aSoundOn) noexcept
    : card(aCard), returnKHz(aReturnKHz), soundOn(aSoundOn)
{
}

int TBandScan::positions() const
{
    if (card.step == 0 || card.maxFreq < card.minFreq)
        return 0;
    return int((card.maxFreq - card.minFreq) / card.step) + 1;
}

std::uint32_t TBandScan::testedKHz() const
{
    return positionKHz(std::max(0, std::min(next, positions()) - 1));
}

std::uint32_t TBandScan::positionKHz(int p) const
{
    return card.minFreq + std::uint32_t(p) * card.step;
}

void TBandScan::start()
{
    card.mute();
}

bool TBandScan::step()
{
    if (done())
        return false;
    if (!askedFast) {
        askedFast = true;
        std::vector<TFoundStation> fast;
        if (card.scanBand(fast) == 0) {
            // Only what lies in the band, on its grid (a preset is compared by its grid
            // frequency), once per frequency with the first name given there, in frequency
            // order.
            std::sort(fast.begin(), fast.end(),
                      [](const TFoundStation &a, const TFoundStation &b) { return a.kHz < b.kHz; });
            for (TFoundStation &s : fast) {
                if (s.kHz < card.minFreq || s.kHz > card.maxFreq)
                    continue;
                s.kHz = positionKHz(int((s.kHz - card.minFreq + card.step / 2) / card.step));
                if (s.kHz > card.maxFreq)
                    continue;
                if (stations.empty() || stations.back().kHz != s.kHz)
                    stations.push_back(std::move(s));
                else if (stations.back().name.empty())
                    stations.back().name = std::move(s.name);
            }
            next = positions();
            return false;
        }
    }
    const int p = next++;
    card.setFrequency(positionKHz(p));
    if (stationHere(card)) {
        if (runFirst < 0)
            runFirst = p;
        runLast = p;
        runSignals.push_back(card.signalStrength());
        if (runName.empty())
            runName = card.rdsName();
    } else {
        closeRun();
    }
    return !done();
}

void TBandScan::closeRun()
{
    if (runFirst < 0)
        return;
    // A run of an even length has two middle positions: the one with the stronger signal
    // where the card grades it, else (or when both are as strong) the lower.
    int middle = (runFirst + runLast) / 2;
    const std::size_t lower = std::size_t(middle - runFirst);
    if ((runLast - runFirst) % 2 == 1 && lower + 1 < runSignals.size() &&
        runSignals[lower + 1] > runSignals[lower])
        ++middle;
    stations.push_back({positionKHz(middle), runName});
    runFirst = runLast = -1;
    runName.clear();
    runSignals.clear();
}

void TBandScan::finish()
{
    if (finished)
        return;
    finished = true;
    closeRun();
    if (returnKHz != 0)
        card.setFrequency(returnKHz);
    if (soundOn)
        card.unmute();
}
