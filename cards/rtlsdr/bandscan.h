#pragma once
// The fast band scan: the band swept in chunks of the sample rate, the power of every 50 kHz
// channel measured by FFT, stations taken where a channel stands over the local noise floor;
// then a short listen at each for its RDS name.

#include <cards/rtlsdr/iqsource.h>

#include <radio/radiocard.h>

#include <cstdint>
#include <vector>

struct TBandScanLimits {
    double thresholdDb = 10;        ///< channel over local floor for a station
    std::uint32_t spacingKHz = 150; ///< the closest two stations may lie
    /// The listen for an RDS name at one station lasts until the name is whole, or no RDS block
    /// has come for quietSeconds (a station without RDS, or one too weak for it), or
    /// listenSeconds at most (a broadcaster that sends its name in one group of 26 takes 2.3 s
    /// for one cycle of it).
    double listenSeconds = 3.0;
    double quietSeconds = 0.5;
    double namesSeconds = 8.0; ///< all listens together
};

/// Sweeps minKHz..maxKHz with source and fills found in frequency order (on the 50 kHz grid).
/// false when the source stopped delivering.
bool sweepBand(TIqSource &source, std::uint32_t minKHz, std::uint32_t maxKHz,
               const TBandScanLimits &limits, std::vector<TFoundStation> &found);

/// Listens at each found station for its RDS name (within the limits), with de-emphasis as the
/// receiver has it. false when the source stopped delivering.
bool listenForNames(TIqSource &source, const TBandScanLimits &limits, double deemphasisUs,
                    std::vector<TFoundStation> &found);

/// Bytes a tuning leaves behind that still belong to the old one: dropped after every retune.
std::size_t settlingBytes(std::uint32_t sampleRate);
