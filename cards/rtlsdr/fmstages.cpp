#include <cards/rtlsdr/fmstages.h>

#include <cards/rtlsdr/polyphasefir.h>

#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double deviationHz = 75000;
constexpr double pilotHz = 19000;
constexpr double mpxRate = 256000;
constexpr double iqRate = 1024000;

// The channel filter at 1.024 MS/s. A station's outer sidebands reach past 120 kHz at full
// deviation; cut there, the sound would carry products of the pilot with the tones (19 kHz less
// twice a tone) 60-70 dB down.
constexpr unsigned channelTaps = 101;
constexpr float channelCutoff = float(145000.0 / iqRate);
constexpr float channelAttenuationDb = 60;

// The sound's filters, equiripple. The first at 256 kHz: what lies from 45 kHz up folds to
// under 19 kHz at 64 kHz; between 19 and 45 kHz, the second filter takes it out.
constexpr unsigned quarterTaps = 28;
constexpr double soundBandHz = 15000;
constexpr double quarterStopHz = 45000;
// The second at 192 kHz (3 times 64 kHz): its phases have 62 taps each.
constexpr unsigned soundTaps = 186;
constexpr double soundStopHz = 19000;
constexpr double soundRate = mpxRate / 4 * 3;

// Pilot PLL: the loop's natural frequency for a pilot at 9 % of full deviation (phase detector
// gain half of it).
constexpr double pllNatural = twoPi * 20 / mpxRate;
constexpr double pllDetectorGain = 0.045;
constexpr double pllProportional = 2 * 0.707 * pllNatural / pllDetectorGain;
constexpr double pllIntegral = pllNatural * pllNatural / pllDetectorGain;
// The phase detector's output carries the sound and the subcarrier mixed with the pilot (19 kHz
// and more away); two poles at 100 Hz keep them out of the loop's phase, which would otherwise
// modulate the 38 kHz carrier with them and put their products with the pilot into the sound.
const double pllErrorSmoothing = 1 - std::exp(-twoPi * 100 / mpxRate);
constexpr double pllMaxPull = twoPi * 50 / mpxRate;
// The loop's oscillator takes its frequency from the loop 16 000 times a second: 62 us of hold
// in a loop of 20 Hz shifts its phase margin by a few thousandths of a radian.
constexpr unsigned pllSteerSamples = 16;
constexpr double lockSmoothing = 1.0 / (0.05 * mpxRate); // 50 ms
// Broadcasters send the pilot at 8-10 % of full deviation.
constexpr double lockOn = 0.025;
constexpr double lockOff = 0.015;

constexpr double blendStereoDb = 43;
constexpr double blendMonoDb = 39;
constexpr double blendDownSeconds = 0.3;
constexpr double blendUpSeconds = 0.1;

// The discriminator measures the mean frequency over one multiplex sample, which weighs the
// multiplex by sin(x)/x, x = pi f / rate: 38 kHz comes out 3.6 % weaker than the sound band.
// Left and right are the sum and difference of the two, so that loss alone would hold the
// separation to about 35 dB; the difference is brought back to the sound band's level.
const double subcarrierGain = [] {
    const double x = twoPi / 2 * 2 * pilotHz / mpxRate;
    return x / std::sin(x);
}();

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

/// The byte's sample value.
const std::array<float, 256> level = [] {
    std::array<float, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = float((v - 127.5) / 127.5);
    return t;
}();

} // namespace

// ---- the shift ------------------------------------------------------------------------------

void TQuarterShift::reset()
{
    holding = false;
    phase = 0;
}

inline std::complex<float> TQuarterShift::shifted(std::uint8_t i, std::uint8_t q)
{
    const float re = level[i], im = level[q];
    std::complex<float> z;
    switch (phase) {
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
    phase = (phase + 1) & 3;
    return z;
}

void TQuarterShift::process(const std::uint8_t *iq, std::size_t bytes,
                            std::vector<std::complex<float>> &out)
{
    if (bytes == 0)
        return;
    std::size_t at = 0;
    if (holding) {
        out.push_back(shifted(heldByte, iq[0]));
        holding = false;
        at = 1;
    }
    const std::size_t pairs = (bytes - at) / 2;
    const std::size_t from = out.size();
    out.resize(from + pairs);
    std::complex<float> *o = out.data() + from;
    const std::uint8_t *p = iq + at;
    std::size_t k = 0;
    for (; k < pairs && phase != 0; ++k)
        o[k] = shifted(p[2 * k], p[2 * k + 1]);
    // Four samples at a time, each of the four turns in its place.
    for (; k + 4 <= pairs; k += 4) {
        const std::uint8_t *q = p + 2 * k;
        o[k] = {level[q[0]], level[q[1]]};
        o[k + 1] = {level[q[3]], -level[q[2]]};
        o[k + 2] = {-level[q[4]], -level[q[5]]};
        o[k + 3] = {-level[q[7]], level[q[6]]};
    }
    for (; k < pairs; ++k)
        o[k] = shifted(p[2 * k], p[2 * k + 1]);
    at += 2 * pairs;
    if (at < bytes) {
        heldByte = iq[at];
        holding = true;
    }
}

// ---- the channel filter ---------------------------------------------------------------------

struct TChannelFilter::TFilter {
    std::unique_ptr<TPolyphaseFir> decimator;
};

TChannelFilter::TChannelFilter() : filter(new TFilter)
{
    std::vector<float> taps(channelTaps);
    liquid_firdes_kaiser(channelTaps, channelCutoff, channelAttenuationDb, 0, taps.data());
    float sum = 0;
    for (float t : taps)
        sum += t;
    for (float &t : taps)
        t /= sum;
    filter->decimator = std::make_unique<TPolyphaseFir>(taps, 1, decimation);
}

TChannelFilter::~TChannelFilter()
{
    delete filter;
}

void TChannelFilter::reset()
{
    filter->decimator->reset();
}

void TChannelFilter::process(std::vector<std::complex<float>> &iq,
                             std::vector<std::complex<float>> &out)
{
    const unsigned outputs = unsigned(iq.size() / decimation);
    out.resize(outputs);
    filter->decimator->execute(iq.data(), outputs, out.data());
    iq.erase(iq.begin(), iq.begin() + std::ptrdiff_t(outputs * decimation));
}

// ---- the discriminator ----------------------------------------------------------------------

namespace
{

using TFour = float __attribute__((vector_size(16)));

// atan(t) / t as a polynomial in t * t over 0 <= t <= 1, a least-squares fit weighted to the
// largest error: within 3.3e-7 rad of atan in float, 135 dB under the full deviation's step.
constexpr float atanCoefficients[] = {9.999961169e-01f,  -3.331738565e-01f, 1.980797707e-01f,
                                      -1.323396420e-01f, 7.963514068e-02f,  -3.361424780e-02f,
                                      6.815133563e-03f};

/// atan2(y, x) of four pairs at once (0 for 0, 0).
inline TFour phaseOf(TFour y, TFour x)
{
    const TFour zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    const TFour ax = x < zero ? -x : x, ay = y < zero ? -y : y;
    const auto steep = ay > ax;
    const TFour big = steep ? ay : ax, small = steep ? ax : ay;
    const TFour t = small / (big > zero ? big : one);
    const TFour u = t * t;
    TFour p = zero + atanCoefficients[6];
    for (int k = 5; k >= 0; --k)
        p = p * u + atanCoefficients[k];
    TFour r = p * t;
    r = steep ? float(twoPi / 4) - r : r;
    r = x < zero ? float(twoPi / 2) - r : r;
    return y < zero ? -r : r;
}

} // namespace

TFmDiscriminator::TFmDiscriminator(double sampleRate)
    : gain(float(sampleRate / (twoPi * deviationHz)))
{
}

void TFmDiscriminator::reset()
{
    previous = 0;
}

float TFmDiscriminator::step(std::complex<float> z)
{
    float out = 0;
    process(&z, 1, &out);
    return out;
}

void TFmDiscriminator::process(const std::complex<float> *in, std::size_t count, float *out)
{
    // The phase step of each sample from the one before: the angle of z times the conjugate
    // of its predecessor, four at a time (the last ones with zeros after them).
    for (std::size_t n = 0; n < count; n += 4) {
        const std::size_t here = std::min<std::size_t>(4, count - n);
        std::complex<float> z[4] = {}, before[4] = {};
        before[0] = previous;
        for (std::size_t k = 0; k < here; ++k)
            z[k] = in[n + k];
        for (std::size_t k = 1; k < 4; ++k)
            before[k] = z[k - 1];
        previous = z[here - 1];
        const TFour re = {z[0].real(), z[1].real(), z[2].real(), z[3].real()};
        const TFour im = {z[0].imag(), z[1].imag(), z[2].imag(), z[3].imag()};
        const TFour reBefore = {before[0].real(), before[1].real(), before[2].real(),
                                before[3].real()};
        const TFour imBefore = {before[0].imag(), before[1].imag(), before[2].imag(),
                                before[3].imag()};
        const TFour phase =
            phaseOf(im * reBefore - re * imBefore, re * reBefore + im * imBefore) * gain;
        for (std::size_t k = 0; k < here; ++k)
            out[n + k] = phase[k];
    }
}

// ---- the pilot loop -------------------------------------------------------------------------

void TPilotPll::reset()
{
    phase = 0;
    frequency = twoPi * pilotHz / mpxRate;
    increment = frequency;
    sinceSteered = 0;
    integrator = 0;
    error = error2 = 0;
    pilotInPhase = 0;
    pilotNoise = 0;
    isLocked = false;
}

void TPilotPll::step(double m, bool countNoise, double &sine, double &cosine)
{
    sineCosine(phase, sine, cosine);
    // m * cos(phase) is the phase error for a pilot sin(19 kHz).
    error += pllErrorSmoothing * (m * cosine - error);
    error2 += pllErrorSmoothing * (error - error2);
    integrator = std::clamp(integrator + pllIntegral * error2, -pllMaxPull, pllMaxPull);
    // The oscillator is steered every steerSamples: between, its phase does not wait for this
    // sample's error, and the samples' work overlaps.
    if (++sinceSteered == pllSteerSamples) {
        sinceSteered = 0;
        increment = frequency + integrator + pllProportional * error2;
    }
    phase += increment;
    if (phase > twoPi)
        phase -= twoPi;
    pilotInPhase += lockSmoothing * (m * sine - pilotInPhase);
    // What is left of the quadrature product within 100 Hz of the pilot is the noise there.
    if (countNoise)
        pilotNoise += lockSmoothing * (error2 * error2 - pilotNoise);
    // m * sine averages to half the pilot's amplitude when locked.
    const double pilot = 2 * pilotInPhase;
    if (!isLocked && pilot >= lockOn)
        isLocked = true;
    else if (isLocked && pilot < lockOff)
        isLocked = false;
}

double TPilotPll::pilotToNoiseDb() const
{
    return pilotNoise > 0 ? 10 * std::log10(pilotInPhase * pilotInPhase / pilotNoise) : 100;
}

double TPilotPll::frequencyHz() const
{
    return (frequency + integrator) * mpxRate / twoPi;
}

// ---- the stereo decoder ---------------------------------------------------------------------

double TStereoDecoder::difference(double m, double sine, double cosine, bool locked) const
{
    return locked ? m * 4 * sine * cosine * subcarrierGain * blend : 0;
}

void TStereoDecoder::follow(double pilotToNoiseDb, std::size_t samples, std::uint64_t sinceReset)
{
    if (samples == 0 || sinceReset < holdSamples)
        return;
    const double wanted =
        std::clamp((pilotToNoiseDb - blendMonoDb) / (blendStereoDb - blendMonoDb), 0.0, 1.0);
    const double seconds = wanted > blend ? blendUpSeconds : blendDownSeconds;
    blend += (wanted - blend) * std::min(1.0, double(samples) / mpxRate / seconds);
}

// ---- de-emphasis ----------------------------------------------------------------------------

TDeemphasis::TDeemphasis(double microseconds, double sampleRate)
    : pole(std::exp(-1.0 / (microseconds * 1e-6 * sampleRate)))
{
}

// ---- the resampler --------------------------------------------------------------------------

namespace
{

/// An equiripple low pass of taps at rate, flat to passHz, its stopband from stopHz weighed ten
/// times its passband; its gain gain.
std::vector<float> equiripple(unsigned taps, double rate, double passHz, double stopHz, double gain)
{
    float bands[4] = {0, float(passHz / rate), float(stopHz / rate), 0.5f};
    float wanted[2] = {1, 0};
    float weight[2] = {1, 10};
    liquid_firdespm_wtype shapes[2] = {LIQUID_FIRDESPM_FLATWEIGHT, LIQUID_FIRDESPM_FLATWEIGHT};
    std::vector<float> h(taps);
    firdespm_run(taps, 2, bands, wanted, weight, shapes, LIQUID_FIRDESPM_BANDPASS, h.data());
    float sum = 0;
    for (float t : h)
        sum += t;
    for (float &t : h)
        t *= float(gain) / sum;
    return h;
}

const std::vector<float> &quarterFilter()
{
    static const std::vector<float> taps =
        equiripple(quarterTaps, mpxRate, soundBandHz, quarterStopHz, 1);
    return taps;
}

const std::vector<float> &soundFilter()
{
    static const std::vector<float> taps =
        equiripple(soundTaps, soundRate, soundBandHz, soundStopHz, TAudioResampler::interpolation);
    return taps;
}

} // namespace

double TAudioResampler::delaySeconds()
{
    return (quarterTaps - 1) / 2.0 / mpxRate + (soundTaps - 1) / 2.0 / soundRate;
}

TAudioResampler::TAudioResampler()
    : toQuarter(quarterFilter(), 1, 4), toSound(soundFilter(), interpolation, 4)
{
    static_assert(decimation == 4 * 4);
}

void TAudioResampler::reset()
{
    toQuarter.reset();
    toSound.reset();
}

void TAudioResampler::process(const std::complex<float> *in, std::size_t blocks,
                              std::complex<float> *out)
{
    quarter.resize(4 * blocks);
    toQuarter.execute(in, 4 * blocks, quarter.data());
    toSound.execute(quarter.data(), blocks, out);
}
