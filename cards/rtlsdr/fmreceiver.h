#pragma once
// The broadcast FM receiver: 8-bit IQ from a stick tuned below the station, down to 48 kHz
// stereo sound, with the measurements the card answers from (channel power over the noise
// floor, carrier offset, pilot) and the RDS decoder. Its stages are those of fmstages.h and
// rdsdemod.h.
//
// Rate plan: 1.024 MS/s IQ; the station lies a quarter of the rate above the centre (so the
// stick's DC spike stays out of the channel, and the shift down is a multiplication by -j^n);
// channel filter and decimation by 4 to a 256 kHz multiplex; 3/16 to 48 kHz.

#include <cards/rtlsdr/rdsdemod.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One measurement of the channel, over about 16 ms of samples.
struct TChannelMeasurement {
    double snrDb = 0;      ///< channel power over the floor around it
    double offsetHz = 0;   ///< the carrier's distance from the tuned frequency
    double pilotLevel = 0; ///< the recovered pilot, in shares of full deviation
    /// The pilot over the noise within 100 Hz of it, in dB.
    double pilotNoiseDb = 0;
};

class TFmReceiver
{
public:
    static constexpr std::uint32_t iqRate = 1024000;
    static constexpr std::uint32_t mpxRate = 256000;
    static constexpr std::uint32_t audioRate = 48000;
    /// The stick is centred this far below the station.
    static constexpr std::uint32_t stationOffsetHz = iqRate / 4;
    /// A station is received when its channel lies this far over the floor around it...
    static constexpr double tunedThresholdDb = 10;
    /// ...and its carrier this close to the tuned frequency (the next grid step is off).
    static constexpr double tunedOffsetHz = 25000;

    /// deemphasisUs: 50 (Europe and most of the world) or 75 (the Americas, Korea).
    explicit TFmReceiver(double deemphasisUs = 50);
    ~TFmReceiver();

    /// Forgets the station: after a retune.
    void reset();
    /// Demodulates bytes of IQ (any count; an odd byte waits for its partner) and appends the
    /// sound as interleaved 16-bit left and right samples at 48 kHz. Silence while no station
    /// is received.
    void process(const std::uint8_t *iq, std::size_t bytes, std::vector<std::int16_t> &sound);

    /// With the sound off, process makes none: the stereo decoding, de-emphasis and
    /// resampling are skipped, and only what the measurements, the pilot's lock and RDS need is
    /// done. On by default; a reset leaves it as it is.
    void setSound(bool on);
    bool soundWanted() const { return soundOn; }
    /// Measurements made since the reset; the values below are of the latest.
    unsigned measurements() const { return measured; }
    const TChannelMeasurement &measurement() const { return last; }
    bool tuned() const;
    /// A stereo station is received: tuned, its pilot locked, and strong enough that its
    /// difference signal is not blended down to mono (by more than half).
    bool stereo() const;
    /// How much of the difference signal is kept: 1 for full stereo, 0 for mono.
    double stereoBlend() const;
    /// The RDS programme service name, empty until all of it has arrived.
    std::string rdsName() const { return rds.decoder().ps(); }
    const TRdsDemodulator &rdsDemodulator() const { return rds; }

private:
    struct TState;
    std::unique_ptr<TState> state;
    TRdsDemodulator rds{mpxRate};
    TChannelMeasurement last;
    unsigned measured = 0;
    bool soundOn = true;
    void demodulate(std::vector<std::int16_t> &sound);
};
