#include <cards/rtlsdr/fmreceiver.h>

#include <cards/rtlsdr/channelfilter.h>
#include <cards/rtlsdr/periodogram.h>

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double deviationHz = 75000;
constexpr double pilotHz = 19000;

// Channel filter at 1.024 MS/s: flat to about 125 kHz, 60 dB down from 163 kHz, where a
// neighbour would fold back into the channel after decimation by 4. A station's outer
// sidebands reach past 120 kHz at full deviation; cut there, the sound would carry products of
// the pilot with the tones (19 kHz less twice a tone) 60-70 dB down.
constexpr unsigned decimation = TFmReceiver::iqRate / TFmReceiver::mpxRate;
constexpr unsigned channelTaps = 101;
constexpr float channelCutoff = 145000.0f / TFmReceiver::iqRate;
constexpr float channelAttenuationDb = 60;

// Sound: 3/16 of the multiplex rate, one filter for both the 15 kHz audio band (50 dB down at
// the pilot) and the resampling. Its length is 2 * interpolation * semiLength at 768 kHz.
constexpr unsigned interpolation = 3;
constexpr unsigned resampleDecimation = 16;
constexpr unsigned semiLength = 140;
constexpr float audioCutoffHz = 16800;
constexpr float audioAttenuationDb = 65;

// Pilot PLL: a second-order loop of about 20 Hz natural frequency for a pilot at 9 % of full
// deviation (phase detector gain half of it).
constexpr double pllNatural = twoPi * 20 / TFmReceiver::mpxRate;
constexpr double pllDetectorGain = 0.045;
constexpr double pllProportional = 2 * 0.707 * pllNatural / pllDetectorGain;
constexpr double pllIntegral = pllNatural * pllNatural / pllDetectorGain;
// The phase detector's output carries the sound and the subcarrier mixed with the pilot
// (19 kHz and more away); two poles at 100 Hz keep them out of the loop's phase, which would
// otherwise modulate the 38 kHz carrier with them and put their products with the pilot into
// the sound.
const double pllErrorSmoothing = 1 - std::exp(-twoPi * 100 / TFmReceiver::mpxRate);
constexpr double pllMaxPull = twoPi * 50 / TFmReceiver::mpxRate;
constexpr double lockSmoothing = 1.0 / (0.05 * TFmReceiver::mpxRate); // 50 ms
// Locked when the pilot in phase with the loop is at least this share of full deviation
// (broadcasters send 8-10 %); released under the lower level.
constexpr double lockOn = 0.025;
// Mono blend: a weak station's difference signal brings more noise than separation; under a
// pilot 43 dB over the noise near it (a carrier about 24 dB over the noise in 200 kHz) the
// difference is blended down, smoothly, to nothing at 39 dB (about 19 dB), over a third of a
// second, back to stereo in a tenth. A new tuning starts in stereo, held there for a fifth of a
// second: the pilot loop's pull-in (the first tenth) is not taken for noise.
constexpr double blendStereoDb = 43;
constexpr double blendMonoDb = 39;
constexpr double blendDownSeconds = 0.3;
constexpr double blendUpSeconds = 0.1;
constexpr std::uint64_t blendHoldSamples = TFmReceiver::mpxRate / 5;
constexpr double lockOff = 0.015;

// The discriminator measures the mean frequency over one multiplex sample, which weighs the
// multiplex by sin(x)/x, x = pi f / rate: 38 kHz comes out 3.6 % weaker than the sound band.
// Left and right are the sum and difference of the two, so that loss alone would hold the
// separation to about 35 dB; the difference is brought back to the sound band's level.
const double subcarrierGain = [] {
    const double x = twoPi / 2 * 2 * pilotHz / TFmReceiver::mpxRate;
    return x / std::sin(x);
}();

// Channel measurement: Welch over 32 windows of 512 samples (2 kHz bins, 16 ms).
constexpr unsigned spectrumSize = 512;
constexpr unsigned spectrumWindows = 32;
constexpr double binHz = double(TFmReceiver::iqRate) / spectrumSize;

constexpr float soundScale = 32767.0f;

// The pilot loop's sine and cosine, 256 000 times a second: from a table, interpolated
// (errors under 3e-7, 130 dB down), at a fraction of what the library's functions take.
constexpr int sineSteps = 4096;
const std::array<double, sineSteps + 2> sineTable = [] {
    std::array<double, sineSteps + 2> t{};
    for (int k = 0; k < sineSteps + 2; ++k)
        t[std::size_t(k)] = std::sin(twoPi * k / sineSteps);
    return t;
}();

/// sin and cos of phase, 0 <= phase < 2 pi (a little beyond is fine).
inline void sineCosine(double phase, double &sine, double &cosine)
{
    const double at = phase * (sineSteps / twoPi);
    const int k = std::clamp(int(at), 0, sineSteps - 1);
    const double f = at - k;
    const auto value = [&](int i) {
        const std::size_t a = std::size_t(i & (sineSteps - 1));
        const std::size_t b = std::size_t((i + 1) & (sineSteps - 1));
        return sineTable[a] + f * (sineTable[b] - sineTable[a]);
    };
    sine = value(k);
    cosine = value(k + sineSteps / 4);
}

// A carrier off its frequency (a stick's clock is typically 30 ppm out, 3 kHz at 100 MHz) puts
// its offset into the sound as a constant; a high pass of a few hertz takes it out, started
// from the offset measured, so that it does not click when the sound comes on.
const double dcSmoothing = 1 - std::exp(-twoPi * 4 / TFmReceiver::audioRate);

} // namespace

struct TFmReceiver::TState {
    double deemphasis;
    std::array<float, 256> level; // byte to sample value
    std::uint8_t heldByte = 0;
    bool holding = false;
    unsigned mixPhase = 0;
    std::vector<std::complex<float>> iq; // mixed, waiting for a whole decimation step
    std::vector<std::complex<float>> decimated;
    std::unique_ptr<TChannelDecimator> channel;
    std::complex<float> lastSample{0, 0};

    std::vector<float> mpx; // multiplex waiting for a whole resampling block
    std::vector<float> mono, side;
    rresamp_rrrf monoResampler = nullptr, sideResampler = nullptr;

    double pllPhase = 0, pllFrequency = twoPi * pilotHz / TFmReceiver::mpxRate;
    double pllIntegrator = 0;
    double pllError = 0, pllError2 = 0;
    double pilotNoise = 0;
    std::uint64_t sinceReset = 0; ///< multiplex samples since the reset
    double pilotInPhase = 0;
    double monoDeemph = 0, sideDeemph = 0;
    double soundDc = 0;

    TPeriodogram spectrum{spectrumSize};
    std::vector<std::complex<float>> window;
    double mpxSum = 0;
    std::uint64_t mpxCount = 0;

    ~TState()
    {
        if (monoResampler)
            rresamp_rrrf_destroy(monoResampler);
        if (sideResampler)
            rresamp_rrrf_destroy(sideResampler);
    }
};

TFmReceiver::TFmReceiver(double deemphasisUs) : state(std::make_unique<TState>())
{
    TState &s = *state;
    s.deemphasis = std::exp(-1.0 / (deemphasisUs * 1e-6 * mpxRate));
    for (unsigned v = 0; v < 256; ++v)
        s.level[v] = float((v - 127.5) / 127.5);

    std::vector<float> taps(channelTaps);
    liquid_firdes_kaiser(channelTaps, channelCutoff, channelAttenuationDb, 0, taps.data());
    float sum = 0;
    for (float t : taps)
        sum += t;
    for (float &t : taps)
        t /= sum;
    s.channel = std::make_unique<TChannelDecimator>(taps, decimation);

    const unsigned audioTaps = 2 * interpolation * semiLength;
    std::vector<float> audio(audioTaps);
    liquid_firdes_kaiser(audioTaps, audioCutoffHz / (mpxRate * interpolation), audioAttenuationDb,
                         0, audio.data());
    sum = 0;
    for (float t : audio)
        sum += t;
    for (float &t : audio)
        t *= interpolation / sum;
    s.monoResampler =
        rresamp_rrrf_create(interpolation, resampleDecimation, semiLength, audio.data());
    s.sideResampler =
        rresamp_rrrf_create(interpolation, resampleDecimation, semiLength, audio.data());
    rresamp_rrrf_set_scale(s.monoResampler, 1.0f);
    rresamp_rrrf_set_scale(s.sideResampler, 1.0f);
    reset();
}

TFmReceiver::~TFmReceiver() = default;

void TFmReceiver::reset()
{
    TState &s = *state;
    s.holding = false;
    s.mixPhase = 0;
    s.iq.clear();
    s.mpx.clear();
    s.channel->reset();
    rresamp_rrrf_reset(s.monoResampler);
    rresamp_rrrf_reset(s.sideResampler);
    s.lastSample = 0;
    s.pllPhase = 0;
    s.pllFrequency = twoPi * pilotHz / mpxRate;
    s.pllIntegrator = 0;
    s.pllError = s.pllError2 = 0;
    s.pilotNoise = 0;
    s.pilotInPhase = 0;
    s.monoDeemph = s.sideDeemph = 0;
    s.soundDc = 0;
    s.spectrum.clear();
    s.window.clear();
    s.mpxSum = 0;
    s.mpxCount = 0;
    rds.reset();
    last = {};
    measured = 0;
    pilotLocked = false;
    blend = 1;
    s.sinceReset = 0;
}

void TFmReceiver::setSound(bool on)
{
    if (on == soundOn)
        return;
    soundOn = on;
    if (!on)
        return;
    // The sound starts afresh, its offset from the carrier's measured one, without a click.
    TState &s = *state;
    rresamp_rrrf_reset(s.monoResampler);
    rresamp_rrrf_reset(s.sideResampler);
    s.monoDeemph = s.sideDeemph = 0;
    s.soundDc = measured > 0 ? last.offsetHz / deviationHz : 0;
}

bool TFmReceiver::tuned() const
{
    return measured > 0 && last.snrDb >= tunedThresholdDb &&
           std::fabs(last.offsetHz) <= tunedOffsetHz;
}

void TFmReceiver::process(const std::uint8_t *iq, std::size_t bytes,
                          std::vector<std::int16_t> &sound)
{
    TState &s = *state;
    if (bytes == 0)
        return;
    std::size_t at = 0;
    const auto take = [&](std::uint8_t i, std::uint8_t q) {
        // Shifting down by a quarter of the rate multiplies by 1, -j, -1, j in turn.
        const float re = s.level[i], im = s.level[q];
        std::complex<float> z;
        switch (s.mixPhase) {
        case 0:
            z = {re, im};
            break;
        case 1:
            z = {im, -re};
            break;
        case 2:
            z = {-re, -im};
            break;
        default:
            z = {-im, re};
            break;
        }
        s.mixPhase = (s.mixPhase + 1) & 3;
        s.iq.push_back(z);
        s.window.push_back(z);
        if (s.window.size() == spectrumSize) {
            s.spectrum.add(s.window.data());
            s.window.clear();
        }
    };
    if (s.holding) {
        take(s.heldByte, iq[0]);
        s.holding = false;
        at = 1;
    }
    for (; at + 1 < bytes; at += 2)
        take(iq[at], iq[at + 1]);
    if (at < bytes) {
        s.heldByte = iq[at];
        s.holding = true;
    }
    demodulate(sound);
}

void TFmReceiver::demodulate(std::vector<std::int16_t> &sound)
{
    TState &s = *state;
    const unsigned outputs = unsigned(s.iq.size() / decimation);
    s.decimated.resize(outputs);
    s.channel->execute(s.iq.data(), outputs, s.decimated.data());
    s.iq.erase(s.iq.begin(), s.iq.begin() + std::ptrdiff_t(outputs * decimation));

    // Quadrature discriminator: the phase step between samples is the instantaneous frequency.
    const float toDeviation = float(mpxRate / (twoPi * deviationHz));
    for (const std::complex<float> &z : s.decimated) {
        const std::complex<float> product = z * std::conj(s.lastSample);
        s.lastSample = z;
        const float m = std::atan2(product.imag(), product.real()) * toDeviation;
        s.mpx.push_back(m);
        s.mpxSum += m;
        ++s.mpxCount;
    }

    if (s.spectrum.windows() >= spectrumWindows) {
        // The channel at the centre of the shifted spectrum; the stick's DC spike a quarter of
        // the rate below, and the band edges where its filters roll off, count for nothing.
        const double centreBin = spectrumSize / 2.0;
        const double dcBin = spectrumSize / 4.0;
        last.snrDb =
            channelOverFloorDb(s.spectrum.power(), centreBin, 100000 / binHz, 150000 / binHz,
                               460000 / binHz, {{dcBin - 10000 / binHz, dcBin + 10000 / binHz}});
        last.offsetHz = s.mpxCount ? s.mpxSum / double(s.mpxCount) * deviationHz : 0;
        last.pilotLevel = s.pilotInPhase;
        last.pilotNoiseDb = s.pilotNoise > 0
                                ? 10 * std::log10(s.pilotInPhase * s.pilotInPhase / s.pilotNoise)
                                : 100;
        if (measured == 0)
            s.soundDc = last.offsetHz / deviationHz;
        ++measured;
        s.spectrum.clear();
        s.mpxSum = 0;
        s.mpxCount = 0;
    }

    const std::size_t blocks = s.mpx.size() / resampleDecimation;
    const std::size_t used = blocks * resampleDecimation;
    rds.process(s.mpx.data(), used);

    s.mono.resize(used);
    s.side.resize(used);
    for (std::size_t n = 0; n < used; ++n) {
        const double m = s.mpx[n];
        double sine, cosine;
        sineCosine(s.pllPhase, sine, cosine);
        // Pilot PLL: m * cos(phase) is the phase error for a pilot sin(19 kHz).
        s.pllError += pllErrorSmoothing * (m * cosine - s.pllError);
        s.pllError2 += pllErrorSmoothing * (s.pllError - s.pllError2);
        const double error = s.pllError2;
        s.pllIntegrator =
            std::clamp(s.pllIntegrator + pllIntegral * error, -pllMaxPull, pllMaxPull);
        s.pllPhase += s.pllFrequency + s.pllIntegrator + pllProportional * error;
        if (s.pllPhase > twoPi)
            s.pllPhase -= twoPi;
        s.pilotInPhase += lockSmoothing * (m * sine - s.pilotInPhase);
        // What is left of the quadrature product within 100 Hz of the pilot is the noise there,
        // once the loop holds its phase (its pull-in is no noise).
        if (s.sinceReset + n >= blendHoldSamples / 2)
            s.pilotNoise += lockSmoothing * (s.pllError2 * s.pllError2 - s.pilotNoise);
        // m * sine averages to half the pilot's amplitude when locked.
        const double pilot = 2 * s.pilotInPhase;
        if (!pilotLocked && pilot >= lockOn)
            pilotLocked = true;
        else if (pilotLocked && pilot < lockOff)
            pilotLocked = false;
        if (!soundOn)
            continue;
        // The subcarrier's carrier is twice the pilot's phase; L-R is demodulated with it.
        const double difference = pilotLocked ? m * 4 * sine * cosine * subcarrierGain * blend : 0;
        s.monoDeemph = (1 - s.deemphasis) * m + s.deemphasis * s.monoDeemph;
        s.sideDeemph = (1 - s.deemphasis) * difference + s.deemphasis * s.sideDeemph;
        s.mono[n] = float(s.monoDeemph);
        s.side[n] = float(s.sideDeemph);
    }
    s.mpx.erase(s.mpx.begin(), s.mpx.begin() + std::ptrdiff_t(used));
    // The blend follows the pilot's noise, once per read: full stereo from blendStereoDb over
    // the noise, mono from blendMonoDb under it.
    s.sinceReset += used;
    if (used > 0 && s.sinceReset >= blendHoldSamples) {
        const double pnr = s.pilotNoise > 0
                               ? 10 * std::log10(s.pilotInPhase * s.pilotInPhase / s.pilotNoise)
                               : 100;
        const double wanted =
            std::clamp((pnr - blendMonoDb) / (blendStereoDb - blendMonoDb), 0.0, 1.0);
        const double seconds = wanted > blend ? blendUpSeconds : blendDownSeconds;
        blend += (wanted - blend) * std::min(1.0, double(used) / mpxRate / seconds);
    }
    if (!soundOn)
        return;

    const bool audible = tuned();
    float mono[interpolation], side[interpolation];
    for (std::size_t b = 0; b < blocks; ++b) {
        rresamp_rrrf_execute(s.monoResampler, s.mono.data() + b * resampleDecimation, mono);
        rresamp_rrrf_execute(s.sideResampler, s.side.data() + b * resampleDecimation, side);
        for (unsigned k = 0; k < interpolation; ++k) {
            s.soundDc += dcSmoothing * (mono[k] - s.soundDc);
            const float centred = mono[k] - float(s.soundDc);
            const float left = audible ? (centred + side[k]) * soundScale : 0.0f;
            const float right = audible ? (centred - side[k]) * soundScale : 0.0f;
            sound.push_back(std::int16_t(std::clamp(left, -32767.0f, 32767.0f)));
            sound.push_back(std::int16_t(std::clamp(right, -32767.0f, 32767.0f)));
        }
    }
}
