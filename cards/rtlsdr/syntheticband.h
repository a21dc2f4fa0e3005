#pragma once
// The synthetic FM band: stations as broadcast FM (a test tone on each channel, the 19 kHz
// pilot, the stereo subcarrier and RDS with a programme service name, RadioText, programme
// type and clock time, in a broadcaster's order of groups) added at their offsets from the
// centre frequency, with receiver noise, quantised to 8-bit IQ as a stick delivers it.
// The tests and fmtuner-sim receive it; the rtl_tcp test server serves it.

#include <cards/rtlsdr/iqsource.h>

#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The groups of one cycle of a broadcaster's RDS, as broadcasters order them: the name (0A)
/// in four groups of eleven, the RadioText (2A) in four, others between (1A programme item,
/// 3A open data announcements); one cycle carries the whole name in 0.96 s.
constexpr const char *defaultRdsOrder = "02021020231";
/// The longest order of groups FMTUNER_SIM_RDS takes.
constexpr std::size_t maxRdsOrder = 64;

/// One station of the synthetic band.
struct TSynthStation {
    std::uint32_t kHz = 0;
    std::string ps;   ///< RDS programme service name (CP866, up to 8 characters); empty: no RDS
    std::string text; ///< RDS RadioText (CP866, up to 64 characters); empty: none
    int pty = 0;      ///< RDS programme type (0-31)
    /// The types of the groups of one cycle, in order, one digit each: 0 a segment of the name
    /// (the next one in turn), 2 a segment of the RadioText (a 1A in its place while there is
    /// none), any other but 4 a group of that type (version A) that carries nothing the tuner
    /// reads.
    std::string order = defaultRdsOrder;
    /// The clock time (4A) is sent at the start of every minute of the band's clock, with
    /// this local offset in half hours.
    bool clock = true;
    int clockOffsetHalfHours = 6;
    bool stereo = true;    ///< pilot and subcarrier sent
    double levelDb = 0;    ///< carrier level relative to a station of amplitude 1
    double leftHz = 1000;  ///< test tone of the left channel
    double rightHz = 1500; ///< test tone of the right channel (0: right silent)
    std::uint16_t pi = 0xC000;
    double offsetHz = 0; ///< the carrier's error from kHz (the transmitter's or the stick's clock)
    double emphasisUs = 50; ///< the transmitter's pre-emphasis
    /// Each tone's level before pre-emphasis, in shares of the audio's full deviation; a
    /// broadcaster's limiter keeps high tones lower than the default, so that the peak deviation
    /// after pre-emphasis stays within 75 kHz.
    double toneLevel = 0.5;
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

    /// The UTC time (seconds since 1970) of the band's first sample, for the clock time its
    /// stations send; before generating.
    void setClockStart(std::int64_t utcSeconds);
    /// 2027-01-03 09:59:58 UTC: the first clock time comes 2 s into the band.
    static constexpr std::int64_t defaultClockStart = 1798970398;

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
/// 8 printable characters. After the name, attributes separated by semicolons:
/// "text=TEXT" (RadioText, up to 64 printable characters), "pty=N" (0-31), "order=DIGITS" (the
/// groups of one cycle, as TSynthStation's order, at least one 0, at most 64), "ct=off" or
/// "ct=HOURS" (the clock's local offset, -15.5 to +15.5 in half hours, e.g. "+3", "-3.5"); a
/// name, text or attribute holds no comma or semicolon. false (with the bad item) on a
/// malformed one.
bool parseSynthNames(const char *text, std::vector<TSynthStation> &names, std::string &badItem);
/// The attributes after a station's name in FMTUNER_SIM_RDS, without the semicolon before the
/// first ("text=NEWS;pty=1"), into station; an empty text sets nothing. false on a malformed
/// one.
bool parseSynthAttributes(const std::string &attributes, TSynthStation &station);

/// The synthetic band as an IQ source, paced on real time (as a stick) or as fast as it is read.
class TSyntheticSource final : public TIqSource
{
public:
    TSyntheticSource(std::vector<TSynthStation> stations, double noiseCnrDb, bool realTime);

    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override;
    std::size_t read(std::uint8_t *buffer, std::size_t size) override;
    void cancel() override;
    TSourceReport problem() const override;

    /// Before reading: the stick's DC spike and IQ imbalance (as TSyntheticBand's).
    void setDcOffset(double i, double q) { band.setDcOffset(i, q); }
    void setIqImbalance(double gainError, double phaseDegrees)
    {
        band.setIqImbalance(gainError, phaseDegrees);
    }
    /// Before reading: the UTC time of the first sample, for the stations' clock time.
    void setClockStart(std::int64_t utcSeconds) { band.setClockStart(utcSeconds); }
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
