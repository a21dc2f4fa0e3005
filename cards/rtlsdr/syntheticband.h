#pragma once
// The synthetic FM band: stations as broadcast FM (a test tone on each channel, the 19 kHz
// pilot, the stereo subcarrier and RDS with a programme service name) added at their offsets
// from the centre frequency, with receiver noise, quantised to 8-bit IQ as a stick delivers it.
// The tests and fmtuner-sim receive it; the rtl_tcp test server serves it.

#include <cards/rtlsdr/iqsource.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

/// One station of the synthetic band.
struct TSynthStation {
    std::uint32_t kHz = 0;
    std::string ps;       ///< RDS programme service name (CP866, up to 8 characters); empty: no RDS
    bool stereo = true;   ///< pilot and subcarrier sent
    double levelDb = 0;   ///< carrier level relative to a station of amplitude 1
    double leftHz = 1000; ///< test tone of the left channel
    double rightHz = 1500; ///< test tone of the right channel (0: right silent)
    std::uint16_t pi = 0xC000;
    double offsetHz = 0; ///< the carrier's error from kHz (the transmitter's or the stick's clock)
    double emphasisUs = 50; ///< the transmitter's pre-emphasis
    /// Each tone's level before pre-emphasis, in shares of the audio's full deviation; a
    /// broadcaster's limiter keeps high tones lower than the default, so that the peak deviation
    /// after pre-emphasis stays within 75 kHz.
    double toneLevel = 0.5;
    /// The name's share of the groups: each of its four groups is followed by groupsBetween
    /// RadioText groups (2A), as a broadcaster that sends its name in one group of
    /// groupsBetween + 1 (0: the name back to back).
    unsigned groupsBetween = 0;
};

class TSyntheticBand
{
public:
    /// noiseCnrDb: the carrier-to-noise ratio, in a 200 kHz channel, of a station at level 0 dB.
    explicit TSyntheticBand(std::vector<TSynthStation> aStations, double aNoiseCnrDb = 45,
                            std::uint64_t seed = 1);
    ~TSyntheticBand();
    TSyntheticBand(const TSyntheticBand &) = delete;
    TSyntheticBand &operator=(const TSyntheticBand &) = delete;

    /// Stations of the band from FMTUNER_SIM_STATIONS-style kHz and FMTUNER_SIM_RDS-style names;
    /// station i gets the tones toneHz(i) on the left and toneHz(i) + 500 Hz on the right.
    static std::vector<TSynthStation> stationsFor(const std::vector<std::uint32_t> &kHz,
                                                  const std::vector<TSynthStation> &names);
    static double toneHz(std::size_t index) { return 700.0 + 100.0 * double(index % 8); }

    void tune(std::uint32_t centreHz, std::uint32_t sampleRate);
    /// Appends the next count samples (2 * count bytes) of the band at the current tuning.
    void generate(std::uint8_t *out, std::size_t count);
    /// The stick's converter offset, in shares of full scale on each rail (its DC spike).
    void setDcOffset(double i, double q) { dc = {float(i), float(q)}; }
    /// The Q rail's gain error (a share) and phase error (degrees) against the I rail: each
    /// station then also shows as an image mirrored around the centre.
    void setIqImbalance(double gainError, double phaseDegrees);

    const std::vector<TSynthStation> &stations() const { return list; }
    std::uint32_t sampleRate() const { return rate; }

private:
    struct TTransmitter;
    std::vector<TSynthStation> list;
    std::vector<TTransmitter *> transmitters;
    std::vector<float> gaussian;
    std::uint64_t random;
    double noiseSigma;
    std::uint32_t centre = 100000000;
    std::uint32_t rate = 1024000;
    std::uint64_t sampleClock = 0;
    double gain = 1; ///< the tuner's gain control for the stations of the current tuning
    std::complex<float> dc{0, 0};
    float qFromQ = 1, qFromI = 0;
};

/// Parses FMTUNER_SIM_RDS: "MHZ=NAME" items separated by commas (e.g. "101.70=MAYAK"); names up to
/// 8 printable characters. false (with the bad item) on a malformed one.
bool parseSynthNames(const char *text, std::vector<TSynthStation> &names, std::string &badItem);

/// The synthetic band as an IQ source, paced on real time (as a stick) or as fast as it is read.
class TSyntheticSource final : public TIqSource
{
public:
    TSyntheticSource(std::vector<TSynthStation> stations, double noiseCnrDb, bool realTime);

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override;
    std::size_t read(std::uint8_t *buffer, std::size_t size) override;
    void cancel() override;
    TSourceProblem problem() const override;

    /// Before reading: the stick's DC spike and IQ imbalance (as TSyntheticBand's).
    void setDcOffset(double i, double q) { band.setDcOffset(i, q); }
    void setIqImbalance(double gainError, double phaseDegrees)
    {
        band.setIqImbalance(gainError, phaseDegrees);
    }
    /// From any thread: the next read ends the stream, as a pulled stick does.
    void unplug() { gone = true; }

private:
    TSyntheticBand band;
    bool paced;
    std::int64_t startNs = 0;
    std::uint64_t delivered = 0; ///< samples since start at the current rate
    std::atomic<bool> cancelled{false};
    std::atomic<bool> gone{false};
};
