#pragma once
// The stages of the FM receiver (fmreceiver.h), each testable and measurable alone: the IQ
// bytes shifted down to the channel, the channel filter and decimation to the multiplex, the
// discriminator, the pilot's phase-locked loop, the stereo decoder with its mono blend, the
// de-emphasis and the resampler to the sound's rate. The RDS demodulator is rdsdemod.h.

#include <cards/rtlsdr/polyphasefir.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

/// 8-bit IQ as a stick delivers it (unsigned, centred on 127.5) to complex samples shifted down
/// by a quarter of the rate: a multiplication by 1, -j, -1, j in turn. A read may end inside a
/// sample; its odd byte waits for its partner.
class TQuarterShift
{
public:
    void reset();
    /// Appends the samples of bytes to out.
    void process(const std::uint8_t *iq, std::size_t bytes, std::vector<std::complex<float>> &out);

private:
    std::uint8_t heldByte = 0;
    bool holding = false;
    unsigned phase = 0;
    std::complex<float> shifted(std::uint8_t i, std::uint8_t q);
};

/// The channel filter and the decimation by 4 from 1.024 MS/s to the 256 kHz multiplex: flat to
/// about 125 kHz, 60 dB down from 163 kHz, where a neighbour would fold back into the channel.
class TChannelFilter
{
public:
    static constexpr unsigned decimation = 4;
    TChannelFilter();
    ~TChannelFilter();
    TChannelFilter(const TChannelFilter &) = delete;
    TChannelFilter &operator=(const TChannelFilter &) = delete;

    void reset();
    /// Filters the whole decimation steps of iq into out (which it replaces) and removes them
    /// from iq; the rest waits for the next samples.
    void process(std::vector<std::complex<float>> &iq, std::vector<std::complex<float>> &out);

private:
    struct TFilter;
    TFilter *filter;
};

/// The quadrature discriminator: the phase step between two samples is the instantaneous
/// frequency, given in shares of the full deviation (75 kHz). The angle comes from a
/// polynomial, four samples at a time, within 3.3e-7 rad.
class TFmDiscriminator
{
public:
    explicit TFmDiscriminator(double sampleRate);

    void reset();
    float step(std::complex<float> z);
    /// count samples of in to count values of out.
    void process(const std::complex<float> *in, std::size_t count, float *out);

private:
    float gain;
    std::complex<float> previous = 0;
};

/// The pilot's phase-locked loop: a second-order loop of about 20 Hz natural frequency on the
/// 19 kHz pilot of the multiplex at 256 kHz, its phase error smoothed by two poles at 100 Hz so
/// that the sound and the subcarrier stay out of it. Locked once the pilot in phase with it is
/// 2.5 % of full deviation, released under 1.5 %.
class TPilotPll
{
public:
    TPilotPll() { reset(); }
    void reset();
    /// One multiplex sample m (in shares of full deviation); sine and cosine of the loop's
    /// phase for this sample (the subcarrier's carrier is twice it). countNoise: the noise near
    /// the pilot is measured (not during the loop's pull-in).
    void step(double m, bool countNoise, double &sine, double &cosine);
    bool locked() const { return isLocked; }
    /// The pilot in phase with the loop, smoothed over 50 ms: half its amplitude when locked.
    double inPhase() const { return pilotInPhase; }
    /// The power of what is left of the phase error within 100 Hz of the pilot.
    double noise() const { return pilotNoise; }
    /// The pilot over the noise near it, in dB (100 before any noise was measured).
    double pilotToNoiseDb() const;
    /// The loop's frequency now, in hertz.
    double frequencyHz() const;

private:
    double phase, frequency, increment, integrator, error, error2, pilotInPhase, pilotNoise;
    unsigned sinceSteered;
    bool isLocked;
};

/// The stereo decoder: the difference signal demodulated with twice the pilot's phase, brought
/// back to the sound band's level (the discriminator weighs 38 kHz 3.6 % weaker), and the mono
/// blend, which takes it down on a weak station whose difference brings more noise than
/// separation: full stereo from a pilot 43 dB over the noise near it, mono from 39 dB, over a
/// third of a second down and a tenth up; a new tuning is held in stereo for its first fifth of
/// a second (the pilot loop's pull-in is no noise).
class TStereoDecoder
{
public:
    static constexpr std::uint64_t holdSamples = 256000 / 5;
    void reset() { blend = 1; }
    /// The difference signal (left less right) of multiplex sample m, with the loop's sine and
    /// cosine; none while the pilot is not locked.
    double difference(double m, double sine, double cosine, bool locked) const;
    /// After samples more (sinceReset since the tuning), with the pilot's ratio to its noise.
    void follow(double pilotToNoiseDb, std::size_t samples, std::uint64_t sinceReset);
    /// How much of the difference is kept: 1 for full stereo, 0 for mono.
    double stereoBlend() const { return blend; }

private:
    double blend = 1;
};

/// De-emphasis: the one-pole low pass of the time constant the transmitters' pre-emphasis used
/// (50 or 75 microseconds).
class TDeemphasis
{
public:
    TDeemphasis(double microseconds, double sampleRate);
    void reset() { held = 0; }
    double step(double x)
    {
        held = (1 - pole) * x + pole * held;
        return held;
    }

private:
    double pole;
    double held = 0;
};

/// The resampler from the 256 kHz multiplex to the 48 kHz sound, 3/16, for mono and side
/// together (the first and second value of a pair). Two filters: a decimation by 4 to 64 kHz
/// that keeps out what would fold back into the sound band there (flat to 15 kHz, 70 dB down
/// from 45 kHz), then 3/4 to 48 kHz through the sound band's own filter (flat to 15 kHz, 70 dB
/// down from the pilot at 19 kHz). Each computes only the outputs it keeps, over a few dozen
/// taps, where one filter at the interpolated 768 kHz took hundreds.
class TAudioResampler
{
public:
    static constexpr unsigned interpolation = 3;
    static constexpr unsigned decimation = 16;
    /// How long the filters hold a sound back, in seconds.
    static double delaySeconds();
    TAudioResampler();

    void reset();
    /// blocks * decimation pairs in, blocks * interpolation out.
    void process(const std::complex<float> *in, std::size_t blocks, std::complex<float> *out);

private:
    TPolyphaseFir toQuarter, toSound;
    std::vector<std::complex<float>> quarter; ///< at 64 kHz
};
