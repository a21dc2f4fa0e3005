/*
 * Scans a radio band in two passes over a tunable IQ source. sweepBand stitches averaged spectra
 * from successive tunings into one array of bin powers, scores each grid channel against the noise
 * around it and reduces the hits to a list of stations sorted by frequency. listenForNames then
 * takes that list, tunes to the stations in turn and fills in RDS names until its time budget is
 * spent. Both discard the samples that follow a retune before they use any, and both return false
 * as soon as tuning or reading fails.
 */
#include <sdr/bandscan.h>

#include <sdr/fmreceiver.h>
#include <sdr/spectrum.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

constexpr std::uint32_t scanRate = 2048000;
constexpr unsigned fftSize = 1024; // 2 kHz bins
constexpr double binHz = double(scanRate) / fftSize;
constexpr unsigned windowsPerTuning = 32; // 16 ms of samples
/// The part of each capture that is kept: the stick's filters roll off towards the edges.
constexpr std::uint32_t keptHalfHz = 800000;
/// Around the centre the stick's DC spike sits; those bins are bridged from their neighbours.
constexpr double dcHalfHz = 10000;
constexpr std::uint32_t gridKHz = 50;
constexpr double channelHalfHz = 100000;
constexpr double floorGapHz = 150000;
// Also the margin swept beyond each band edge, so that a channel at the edge has floor bins on
// both sides.
constexpr double floorSpanHz = 1000000;
// Smaller than floorGapHz, so the bins that are weighed for the centroid never enter their own
// floor estimate.
constexpr double centroidHalfHz = 120000;
constexpr double settlingSeconds = 0.02;

/// Reads and drops count bytes; false when the source is gone.
bool drop(TIqSource &source, std::size_t count, std::vector<std::uint8_t> &buffer)
{
    while (count > 0) {
        const std::size_t n = source.read(buffer.data(), std::min(count, buffer.size()));
        if (n == 0)
            return false;
        // The min keeps the unsigned count from wrapping if a read reports more than was still
        // wanted.
        count -= std::min(count, n);
    }
    return true;
}

/// Reads exactly count bytes into out.
bool readAll(TIqSource &source, std::uint8_t *out, std::size_t count)
{
    while (count > 0) {
        const std::size_t n = source.read(out, count);
        if (n == 0)
            return false;
        out += n;
        count -= n;
    }
    return true;
}

} // namespace

std::size_t settlingBytes(std::uint32_t sampleRate)
{
    return 2 * std::size_t(sampleRate * settlingSeconds);
}

bool sweepBand(TIqSource &source, std::uint32_t minKHz, std::uint32_t maxKHz,
               const TBandScanLimits &limits, std::vector<TFoundStation> &found)
{
    // Stations are added only after the whole sweep, so a failed sweep leaves the list empty.
    found.clear();
    // The stitched spectrum, one value per 2 kHz bin from first upwards.
    const double first = double(minKHz) * 1000 - floorSpanHz;
    const double last = double(maxKHz) * 1000 + floorSpanHz;
    const std::size_t bins = std::size_t((last - first) / binHz) + 1;
    std::vector<float> band(bins, 0.0f);
    std::vector<bool> filled(bins, false);

    TSpectrum spectrum(fftSize);
    std::vector<std::uint8_t> bytes(2 * fftSize * windowsPerTuning), scratch(65536);
    std::vector<std::complex<float>> samples(fftSize);
    // Tunings lie 1.6 MHz apart, exactly the width kept of each. For 87500 to 108000 kHz the sweep
    // covers 86.5 to 109 MHz in 15 tunings.
    for (double centre = first + keptHalfHz; centre - keptHalfHz < last; centre += 2 * keptHalfHz) {
        if (!source.tune(std::uint32_t(std::lround(centre)), scanRate))
            return false;
        if (!drop(source, settlingBytes(scanRate), scratch) ||
            !readAll(source, bytes.data(), bytes.size()))
            return false;
        // The spectrum object is shared by all tunings; without this the mean would mix in windows
        // from the previous centre.
        spectrum.clear();
        for (unsigned w = 0; w < windowsPerTuning; ++w) {
            for (unsigned n = 0; n < fftSize; ++n) {
                const std::uint8_t *iq = bytes.data() + 2 * (w * fftSize + n);
                // Maps the unsigned bytes 0 to 255 onto -1 to +1, with zero between 127 and 128.
                samples[n] = {(iq[0] - 127.5f) / 127.5f, (iq[1] - 127.5f) / 127.5f};
            }
            spectrum.add(samples.data());
        }
        std::vector<float> power = spectrum.power();
        // Bridge the DC spike with the level just beside it.
        const int dcBins = int(dcHalfHz / binHz);
        const int mid = int(fftSize / 2);
        // With dcBins 5 and mid 512, bins 506 and 518 supply the level for bins 507 to 517.
        const float beside =
            0.5f * (power[std::size_t(mid - dcBins - 1)] + power[std::size_t(mid + dcBins + 1)]);
        for (int k = mid - dcBins; k <= mid + dcBins; ++k)
            power[std::size_t(k)] = beside;
        const int keptBins = int(keptHalfHz / binHz);
        // The upper end is exclusive: bins 112 to 911 give 800 values, and the next tuning
        // continues at the following band bin without overlap.
        for (int k = mid - keptBins; k < mid + keptBins; ++k) {
            const double hz = centre + (k - mid) * binHz;
            const long at = std::lround((hz - first) / binHz);
            // The last tuning usually reaches past the end of the band array.
            if (at >= 0 && std::size_t(at) < bins) {
                band[std::size_t(at)] = power[std::size_t(k)];
                filled[std::size_t(at)] = true;
            }
        }
    }

    // Every channel of the grid over the floor of the band around it.
    struct TCandidate {
        std::uint32_t kHz;
        double snr;
    };
    std::vector<TCandidate> candidates;
    for (std::uint32_t kHz = minKHz; kHz <= maxKHz; kHz += gridKHz) {
        const double centreBin = (double(kHz) * 1000 - first) / binHz;
        const double snr = channelOverFloorDb(band, centreBin, channelHalfHz / binHz,
                                              floorGapHz / binHz, floorSpanHz / binHz);
        if (snr >= limits.thresholdDb)
            candidates.push_back({kHz, snr});
    }
    // Strongest first, so that a station claims its spacing before the weaker grid channels on its
    // flanks are looked at.
    std::sort(candidates.begin(), candidates.end(),
              [](const TCandidate &a, const TCandidate &b) { return a.snr > b.snr; });

    // The strongest first; each station's centre is the power centroid of its channel (the
    // mean instantaneous frequency of an FM signal is its carrier), snapped to the grid.
    std::vector<TCandidate> stations;
    for (const TCandidate &c : candidates) {
        const bool near = std::any_of(stations.begin(), stations.end(), [&](const TCandidate &s) {
            return std::abs(int(s.kHz) - int(c.kHz)) < int(limits.spacingKHz);
        });
        if (near)
            continue;
        const double centreBin = (double(c.kHz) * 1000 - first) / binHz;
        std::vector<float> around;
        for (long k = std::lround(centreBin - floorSpanHz / binHz);
             k <= std::lround(centreBin + floorSpanHz / binHz); ++k)
            if (k >= 0 && std::size_t(k) < bins && std::fabs(k - centreBin) > floorGapHz / binHz)
                around.push_back(band[std::size_t(k)]);
        // Takes the 30% quantile, low enough that neighbouring stations hardly raise it. With 425
        // bins on each side, 850 in all, that is element 255.
        std::nth_element(around.begin(), around.begin() + std::ptrdiff_t(around.size() * 3 / 10),
                         around.end());
        const double floor = around.empty() ? 0 : around[around.size() * 3 / 10];
        double weight = 0, moment = 0;
        for (long k = std::lround(centreBin - centroidHalfHz / binHz);
             k <= std::lround(centreBin + centroidHalfHz / binHz); ++k) {
            if (k < 0 || std::size_t(k) >= bins)
                continue;
            // Without subtracting the floor, plain noise would pull the centroid towards the
            // middle of the window.
            const double p = std::max(0.0, double(band[std::size_t(k)]) - floor);
            weight += p;
            moment += p * (first + double(k) * binHz);
        }
        const double hz = weight > 0 ? moment / weight : double(c.kHz) * 1000;
        // Rounds to a multiple of 50 kHz: a centroid at 98030 kHz gives 1960.6, hence 1961 and
        // 98050 kHz.
        const auto kHz = std::uint32_t(std::lround(hz / 1000 / gridKHz)) * gridKHz;
        // Checked again because the centroid can move a candidate next to a station that its grid
        // frequency was clear of.
        const bool taken = std::any_of(stations.begin(), stations.end(), [&](const TCandidate &s) {
            return std::abs(int(s.kHz) - int(kHz)) < int(limits.spacingKHz);
        });
        if (!taken && kHz >= minKHz && kHz <= maxKHz)
            stations.push_back({kHz, c.snr});
    }
    std::sort(stations.begin(), stations.end(),
              [](const TCandidate &a, const TCandidate &b) { return a.kHz < b.kHz; });
    for (const TCandidate &s : stations)
        found.push_back({s.kHz, {}});
    return true;
}

bool listenForNames(TIqSource &source, const TBandScanLimits &limits, double deemphasisUs,
                    std::vector<TFoundStation> &found)
{
    TFmReceiver receiver(deemphasisUs);
    std::vector<std::uint8_t> bytes(16384), scratch(65536);
    std::vector<std::int16_t> sound;
    const double bytesPerSecond = 2.0 * TFmReceiver::iqRate;
    double spent = 0;
    for (TFoundStation &station : found) {
        // Running out of time is no failure: the remaining stations keep their empty names.
        if (spent >= limits.namesSeconds)
            break;
        if (!source.tune(station.kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate))
            return false;
        if (!drop(source, settlingBytes(TFmReceiver::iqRate), scratch))
            return false;
        // One receiver serves all stations, so it is reset after the settling bytes and before the
        // new station's first block.
        receiver.reset();
        double heard = 0;
        while (heard < limits.listenSeconds && spent + heard < limits.namesSeconds) {
            const std::size_t n = source.read(bytes.data(), bytes.size());
            if (n == 0)
                return false;
            sound.clear();
            receiver.process(bytes.data(), n, sound);
            // Time is counted in signal received, not by a clock; the dropped settling bytes are
            // not included.
            heard += double(n) / bytesPerSecond;
            if (!receiver.rdsName().empty()) {
                station.name = receiver.rdsName();
                break;
            }
            // Gives up early on a station without usable RDS: by syncSeconds there is neither
            // block sync nor a single block received.
            if (heard >= limits.syncSeconds && !receiver.rdsDemodulator().blockSync().synced() &&
                receiver.rdsDemodulator().blockSync().blocksReceived() == 0)
                break;
        }
        spent += heard;
    }
    return true;
}
