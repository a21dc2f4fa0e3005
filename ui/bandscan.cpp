#include "bandscan.h"

#include <radio/ports.h>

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

TBandScan::TBandScan(TRadioCard &aCard, const TTunerState &tuner) noexcept
    : TBandScan(aCard, tuner.cardKHz != 0 ? tuner.cardKHz : tuner.barKHz, tuner.soundOn)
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
    if (phase == names && nameAt < toName.size())
        return stations[toName[nameAt]].kHz;
    if (byCard)
        return std::clamp(fastState.kHz, card.minFreq, card.maxFreq);
    return positionKHz(std::max(0, std::min(next, positions()) - 1));
}

bool TBandScan::naming() const
{
    return phase == names || (phase == fast && fastState.naming);
}

double TBandScan::progress() const
{
    if (phase == over)
        return 1;
    if (phase == names)
        return toName.empty() ? 1 : double(nameAt) / double(toName.size());
    if (phase == fast) {
        if (fastState.naming) {
            const auto &f = fastState.found;
            const auto at = std::find_if(
                f.begin(), f.end(), [&](const TFoundStation &s) { return s.kHz >= fastState.kHz; });
            return f.empty() ? 1 : double(at - f.begin()) / double(f.size());
        }
        if (card.maxFreq <= card.minFreq)
            return 0;
        return double(testedKHz() - card.minFreq) / double(card.maxFreq - card.minFreq);
    }
    const int total = positions();
    return total > 0 ? double(next) / total : 1;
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
    if (!askedFast) {
        askedFast = true;
        if (card.abilities().fastScan && card.startScan() == 0) {
            phase = fast;
            byCard = true;
            return true;
        }
    }
    switch (phase) {
    case sweep:
        break;
    case names:
        nameNext();
        return !done();
    case fast:
        takeFast(card.scanProgress(fastState));
        return !done();
    case over:
        return false;
    }
    if (next >= positions()) {
        startNames();
        return !done();
    }
    const int p = next++;
    card.setFrequency(positionKHz(p));
    if (stationHere(card)) {
        if (runFirst < 0)
            runFirst = p;
        runLast = p;
        const TCardAbilities abilities = card.abilities();
        runSignals.push_back(abilities.signal ? card.signalStrength() : -1);
        if (runName.empty() && abilities.rds)
            runName = card.rdsName();
    } else {
        closeRun();
    }
    if (next >= positions())
        startNames();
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
    heardAt.emplace_back(positionKHz(runFirst), positionKHz(runLast));
    runFirst = runLast = -1;
    runName.clear();
    runSignals.clear();
}

void TBandScan::startNames()
{
    closeRun();
    phase = over;
    // A test at each position is too short for a name to come in full (it takes the best part
    // of a second): a card that receives RDS is listened to at each new station without one.
    // A card without RDS is not kept waiting at all.
    if (!card.abilities().rds || card.receivesRds() != 1)
        return;
    toName.clear();
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (stations[i].name.empty() && !isKnown(i))
            toName.push_back(i);
    if (toName.empty())
        return;
    phase = names;
    nameAt = 0;
    listenedMs = 0;
    card.setFrequency(stations[toName[0]].kHz);
}

void TBandScan::nameNext()
{
    // A card that stopped receiving (a receiver pulled out) is not waited for any longer.
    if (!card.abilities().rds || card.receivesRds() != 1) {
        phase = over;
        return;
    }
    TFoundStation &station = stations[toName[nameAt]];
    // The card may have the name already (heard at this frequency before).
    std::string name = listenedMs == 0 ? card.rdsName() : std::string();
    const bool countsBlocks = card.abilities().rdsBlocks;
    if (listenedMs == 0) {
        blocksSeen = countsBlocks ? card.rdsBlocks() : -1;
        silentSince = 0;
    }
    if (name.empty()) {
        waitMs(nameLookMs);
        listenedMs += nameLookMs;
        name = card.rdsName();
        // A station that sends no RDS at all is left once nothing has come for a while.
        const long blocks = countsBlocks ? card.rdsBlocks() : -1;
        if (blocks != blocksSeen) {
            blocksSeen = blocks;
            silentSince = listenedMs;
        }
    }
    const bool silent = blocksSeen >= 0 && listenedMs - silentSince >= nameSilenceMs;
    if (name.empty() && listenedMs < nameListenMs && !silent)
        return;
    station.name = std::move(name);
    listenedMs = 0;
    if (++nameAt < toName.size())
        card.setFrequency(stations[toName[nameAt]].kHz);
    else
        phase = over;
}

void TBandScan::takeFast(int result)
{
    // Only what lies in the band, on its grid (a preset is compared by its grid frequency),
    // once per frequency with the first name given there, in frequency order.
    std::vector<TFoundStation> fastFound = fastState.found;
    std::stable_sort(fastFound.begin(), fastFound.end(),
                     [](const TFoundStation &a, const TFoundStation &b) { return a.kHz < b.kHz; });
    stations.clear();
    heardAt.clear();
    for (TFoundStation &s : fastFound) {
        if (s.kHz < card.minFreq || s.kHz > card.maxFreq)
            continue;
        s.kHz = positionKHz(int((s.kHz - card.minFreq + card.step / 2) / card.step));
        if (s.kHz > card.maxFreq)
            continue;
        if (stations.empty() || stations.back().kHz != s.kHz) {
            heardAt.emplace_back(s.kHz, s.kHz);
            stations.push_back(std::move(s));
        } else if (stations.back().name.empty())
            stations.back().name = std::move(s.name);
    }
    if (result != 1)
        phase = over;
}

bool TBandScan::isKnown(std::size_t i) const
{
    // The seek that stored a preset stopped at the first position where it heard the
    // station, the edge of the run that the scan finds at its middle; a preset typed by hand
    // may lie a step beside where this card hears the station.
    // Plain copies: clang 14, which builds the fuzz targets, lets no lambda capture a
    // structured binding.
    const std::uint32_t lo = heardAt[i].first, hi = heardAt[i].second;
    return std::any_of(known.begin(), known.end(), [&](std::uint32_t kHz) {
        return kHz != 0 && std::uint64_t(kHz) + card.step >= lo &&
               kHz <= std::uint64_t(hi) + card.step;
    });
}

void TBandScan::finish()
{
    if (finished)
        return;
    finished = true;
    if (phase == fast) {
        card.stopScan(fastState);
        takeFast(0);
    }
    closeRun();
    phase = over;
    if (returnKHz != 0)
        card.setFrequency(returnKHz);
    if (soundOn)
        card.unmute();
}
