#include <cards/rtlsdr/bandscan.h>

#include <cards/rtlsdr/fmreceiver.h>
#include <cards/rtlsdr/periodogram.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

constexpr std::uint32_t scanRate = 2048000;
constexpr unsigned fftSize = 1024; // 2 kHz bins
constexpr double binHz = double(scanRate) / fftSize;
constexpr unsigned windowsPerTuning = 16; // 8 ms of samples
/// The part of each capture that is kept: the stick's filters roll off towards the edges.
constexpr std::uint32_t keptHalfHz = 800000;
/// Around the centre the stick's DC spike sits; those bins are bridged from their neighbours.
constexpr double dcHalfHz = 10000;
constexpr std::uint32_t gridKHz = 50;
constexpr double channelHalfHz = 100000;
constexpr double floorGapHz = 150000;
constexpr double floorSpanHz = 1000000;
constexpr double centroidHalfHz = 100000;
constexpr int centroidPasses = 6;
/// Peaks are looked for in a box of this half width, and are at least this far apart.
constexpr double peakBoxHalfHz = 40000;
constexpr double peakApartHz = 60000;
/// The share of the floor bins under the floor's level: in a crowded band the stations around
/// one cover most of the span, so the floor is taken from its quietest part.
constexpr double scanFloorQuantile = 0.1;
/// The share of a capture's bins under the level it is scaled by.
constexpr double captureFloorQuantile = 0.2;
constexpr double settlingSeconds = 0.01;

/// Reads and drops count bytes; false when the source is gone.
bool drop(TIqSource &source, std::size_t count, std::vector<std::uint8_t> &buffer)
{
    while (count > 0) {
        const std::size_t n = source.read(buffer.data(), std::min(count, buffer.size()));
        if (n == 0)
            return false;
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

/// The stations in a stitched spectrum (bins of binHz from first upwards). An FM station
/// spreads its power over about 150 kHz, so two of them 200 kHz apart leave a dip of only a few
/// dB between them in any wider channel measurement: peaks are looked for in a box of half a
/// station's width instead, at the resolution of the bins. Each peak's centre is then the
/// power centroid over its channel (the mean frequency of an FM signal is its carrier's),
/// found again around the new centre until it stays put, since a peak on the edge of a
/// station's spectrum starts the centroid off-centre.
void pickStations(const std::vector<float> &band, double first, std::uint32_t minKHz,
                  std::uint32_t maxKHz, const TBandScanLimits &limits,
                  std::vector<TFoundStation> &found)
{
    const long bins = long(band.size());
    const auto binOf = [&](double hz) { return (hz - first) / binHz; };
    std::vector<double> prefix(band.size() + 1, 0.0);
    for (std::size_t k = 0; k < band.size(); ++k)
        prefix[k + 1] = prefix[k] + band[k];
    const long box = std::lround(peakBoxHalfHz / binHz);
    const auto boxed = [&](long k) {
        const long lo = std::max(0L, k - box), hi = std::min(bins - 1, k + box);
        return (prefix[std::size_t(hi + 1)] - prefix[std::size_t(lo)]) / double(hi - lo + 1);
    };
    std::vector<double> smooth(band.size());
    for (long k = 0; k < bins; ++k)
        smooth[std::size_t(k)] = boxed(k);

    struct TCandidate {
        std::uint32_t kHz;
        double snr;
    };
    std::vector<TCandidate> candidates;
    const long apart = std::lround(peakApartHz / binHz);
    const long lowest = std::lround(binOf(double(minKHz) * 1000 - gridKHz * 500.0));
    const long highest = std::lround(binOf(double(maxKHz) * 1000 + gridKHz * 500.0));
    for (long k = std::max(lowest, 0L); k <= std::min(highest, bins - 1); ++k) {
        // A peak: the highest of the smoothed spectrum within apart on either side (the first
        // of equal ones).
        bool peak = true;
        for (long j = std::max(0L, k - apart); j <= std::min(bins - 1, k + apart) && peak; ++j)
            peak = j < k ? smooth[std::size_t(j)] < smooth[std::size_t(k)]
                         : smooth[std::size_t(j)] <= smooth[std::size_t(k)];
        if (!peak)
            continue;
        double centre = double(k);
        const double floor =
            floorLevel(band, centre, floorGapHz / binHz, floorSpanHz / binHz, scanFloorQuantile);
        // A peak of the noise between two stations would otherwise be drawn to one of them.
        if (10 * std::log10(std::max(smooth[std::size_t(k)], 1e-20) / std::max(floor, 1e-20)) <
            limits.thresholdDb)
            continue;
        for (int pass = 0; pass < centroidPasses; ++pass) {
            double weight = 0, moment = 0;
            const long from = std::lround(centre - centroidHalfHz / binHz);
            const long to = std::lround(centre + centroidHalfHz / binHz);
            for (long j = std::max(0L, from); j <= std::min(bins - 1, to); ++j) {
                const double p = std::max(0.0, double(band[std::size_t(j)]) - floor);
                weight += p;
                moment += p * double(j);
            }
            if (weight <= 0)
                break;
            centre = moment / weight;
        }
        const double snr =
            channelOverFloorDb(band, centre, channelHalfHz / binHz, floorGapHz / binHz,
                               floorSpanHz / binHz, {}, scanFloorQuantile);
        if (snr < limits.thresholdDb)
            continue;
        const double hz = first + centre * binHz;
        const auto kHz = std::uint32_t(std::lround(hz / 1000 / gridKHz)) * gridKHz;
        if (kHz >= minKHz && kHz <= maxKHz)
            candidates.push_back({kHz, snr});
    }

    // The strongest first; a weaker one closer to it than the spacing is the same station seen
    // twice (or a shoulder of its spectrum).
    std::sort(candidates.begin(), candidates.end(),
              [](const TCandidate &a, const TCandidate &b) { return a.snr > b.snr; });
    std::vector<std::uint32_t> stations;
    for (const TCandidate &c : candidates)
        if (std::none_of(stations.begin(), stations.end(), [&](std::uint32_t s) {
                return std::abs(int(s) - int(c.kHz)) < int(limits.spacingKHz);
            }))
            stations.push_back(c.kHz);
    std::sort(stations.begin(), stations.end());
    for (std::uint32_t kHz : stations)
        found.push_back({kHz, {}});
}

} // namespace

std::size_t settlingBytes(std::uint32_t sampleRate)
{
    return 2 * std::size_t(sampleRate * settlingSeconds);
}

bool sweepBand(TIqSource &source, std::uint32_t minKHz, std::uint32_t maxKHz,
               const TBandScanLimits &limits, std::vector<TFoundStation> &found)
{
    found.clear();
    // The stitched spectrum, one value per 2 kHz bin from first upwards.
    const double first = double(minKHz) * 1000 - floorSpanHz;
    const double last = double(maxKHz) * 1000 + floorSpanHz;
    const std::size_t bins = std::size_t((last - first) / binHz) + 1;
    std::vector<float> band(bins, 0.0f);
    std::vector<bool> filled(bins, false);
    std::vector<float> kept;

    TPeriodogram spectrum(fftSize);
    std::vector<std::uint8_t> bytes(2 * fftSize * windowsPerTuning), scratch(65536);
    std::vector<std::complex<float>> samples(fftSize);
    // Every frequency is seen in two captures, half a capture apart. A stick whose I and Q
    // are not quite alike shows a strong station also as its mirror image around the centre,
    // 25 to 40 dB down; the image moves with the centre, the station does not, so the lower of
    // the two readings is the band's.
    for (double centre = first; centre - keptHalfHz < last; centre += keptHalfHz) {
        if (!source.tune(std::uint32_t(std::lround(centre)), scanRate))
            return false;
        if (!drop(source, settlingBytes(scanRate), scratch) ||
            !readAll(source, bytes.data(), bytes.size()))
            return false;
        spectrum.clear();
        for (unsigned w = 0; w < windowsPerTuning; ++w) {
            for (unsigned n = 0; n < fftSize; ++n) {
                const std::uint8_t *iq = bytes.data() + 2 * (w * fftSize + n);
                samples[n] = {(iq[0] - 127.5f) / 127.5f, (iq[1] - 127.5f) / 127.5f};
            }
            spectrum.add(samples.data());
        }
        std::vector<float> power = spectrum.power();
        // Bridge the DC spike with the level just beside it.
        const int dcBins = int(dcHalfHz / binHz);
        const int mid = int(fftSize / 2);
        const float beside =
            0.5f * (power[std::size_t(mid - dcBins - 1)] + power[std::size_t(mid + dcBins + 1)]);
        for (int k = mid - dcBins; k <= mid + dcBins; ++k)
            power[std::size_t(k)] = beside;
        // In the units of this capture's own noise floor: the stick's gain control may have
        // set another gain for each.
        const int keptBins = int(keptHalfHz / binHz);
        kept.assign(power.begin() + (mid - keptBins), power.begin() + (mid + keptBins));
        const auto quiet =
            kept.begin() + std::ptrdiff_t(double(kept.size()) * captureFloorQuantile);
        std::nth_element(kept.begin(), quiet, kept.end());
        const float scale = *quiet > 0 ? 1.0f / *quiet : 1.0f;
        for (int k = mid - keptBins; k < mid + keptBins; ++k) {
            const double hz = centre + (k - mid) * binHz;
            const long at = std::lround((hz - first) / binHz);
            if (at >= 0 && std::size_t(at) < bins) {
                const float p = power[std::size_t(k)] * scale;
                band[std::size_t(at)] =
                    filled[std::size_t(at)] ? std::min(band[std::size_t(at)], p) : p;
                filled[std::size_t(at)] = true;
            }
        }
    }

    pickStations(band, first, minKHz, maxKHz, limits, found);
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
        if (spent >= limits.namesSeconds)
            break;
        if (!source.tune(station.kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate))
            return false;
        if (!drop(source, settlingBytes(TFmReceiver::iqRate), scratch))
            return false;
        receiver.reset();
        double heard = 0, lastBlock = 0;
        std::uint32_t blocks = 0;
        while (heard < limits.listenSeconds && spent + heard < limits.namesSeconds) {
            const std::size_t n = source.read(bytes.data(), bytes.size());
            if (n == 0)
                return false;
            sound.clear();
            receiver.process(bytes.data(), n, sound);
            heard += double(n) / bytesPerSecond;
            if (!receiver.rdsName().empty()) {
                station.name = receiver.rdsName();
                break;
            }
            const std::uint32_t now = receiver.rdsDemodulator().blockSync().blocksReceived();
            if (now != blocks) {
                blocks = now;
                lastBlock = heard;
            }
            if (heard - lastBlock >= limits.quietSeconds)
                break;
        }
        spent += heard;
    }
    return true;
}
