#pragma once
// The stick's gain and frequency correction as the user sets them (FMTUNER_SDR_GAIN,
// FMTUNER_SDR_PPM), and the gains the stick's tuner can take.

#include <cstddef>
#include <cstdint>
#include <vector>

struct TStickTuning {
    /// The tuner's own gain control; otherwise gainTenthsDb, a gain the tuner has.
    bool autoGain = true;
    int gainTenthsDb = 0;
    /// The stick's frequency error in parts per million, corrected by the stick.
    int ppm = 0;
    friend bool operator==(const TStickTuning &, const TStickTuning &) = default;
};

/// The bounds of FMTUNER_SDR_PPM: a stick off by more has a broken crystal.
constexpr int stickPpmLimit = 200;

/// FMTUNER_SDR_GAIN: "auto" or not set (or empty) for the tuner's own gain control, else a gain
/// in dB with at most one decimal ("29.7", "-1", "40"); false for anything else.
bool gainFromEnvironment(TStickTuning &tuning);
/// FMTUNER_SDR_PPM: an integer from -200 to 200 (0 when not set or empty); false for anything
/// else.
bool ppmFromEnvironment(TStickTuning &tuning);

/// The gain of gains (tenths of a dB) nearest to tenthsDb; the lower of two as near. tenthsDb
/// itself when the list is empty.
int nearestGain(const std::vector<int> &gains, int tenthsDb);

/// The gains of an rtl_tcp server's tuner as its greeting announces it (the tuner type and how
/// many gains it has), in tenths of a dB; empty for a tuner not known or a count that does not
/// match its type.
std::vector<int> announcedGains(std::uint32_t tunerType, std::uint32_t gainCount);
