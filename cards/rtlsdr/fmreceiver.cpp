#include <cards/rtlsdr/fmreceiver.h>

#include <cards/rtlsdr/fmstages.h>
#include <cards/rtlsdr/periodogram.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double deviationHz = 75000;

constexpr unsigned decimation = TChannelFilter::decimation;
static_assert(TFmReceiver::iqRate / TFmReceiver::mpxRate == decimation);
constexpr unsigned interpolation = TAudioResampler::interpolation;
constexpr unsigned resampleDecimation = TAudioResampler::decimation;
static_assert(TFmReceiver::mpxRate * interpolation / resampleDecimation == TFmReceiver::audioRate);

// Channel measurement: Welch over 32 windows of 512 samples (2 kHz bins, 16 ms).
constexpr unsigned spectrumSize = 512;
constexpr unsigned spectrumWindows = 32;
constexpr double binHz = double(TFmReceiver::iqRate) / spectrumSize;

constexpr float soundScale = 32767.0f;

// A carrier off its frequency (a stick's clock is typically 30 ppm out, 3 kHz at 100 MHz) puts
// its offset into the sound as a constant; a high pass of a few hertz takes it out, started
// from the offset measured, so that it does not click when the sound comes on.
const double dcSmoothing = 1 - std::exp(-twoPi * 4 / TFmReceiver::audioRate);

} // namespace

struct TFmReceiver::TState {
    explicit TState(double deemphasisUs)
        : monoDeemph(deemphasisUs, mpxRate), sideDeemph(deemphasisUs, mpxRate)
    {
    }
    TQuarterShift shift;
    std::vector<std::complex<float>> iq; // shifted, waiting for a whole decimation step
    std::vector<std::complex<float>> decimated;
    TChannelFilter channel;
    TFmDiscriminator discriminator{mpxRate};

    std::vector<float> mpx;                     // multiplex waiting for a whole resampling block
    std::vector<std::complex<float>> sound;     // mono and side, de-emphasised
    std::vector<std::complex<float>> resampled; // the same at 48 kHz
    TAudioResampler resampler;

    TPilotPll pll;
    TStereoDecoder stereo;
    std::uint64_t sinceReset = 0; ///< multiplex samples since the reset
    TDeemphasis monoDeemph, sideDeemph;
    double soundDc = 0;

    TPeriodogram spectrum{spectrumSize};
    std::vector<std::complex<float>> window;
    double mpxSum = 0;
    std::uint64_t mpxCount = 0;
};

TFmReceiver::TFmReceiver(double deemphasisUs) : state(std::make_unique<TState>(deemphasisUs))
{
    reset();
}

TFmReceiver::~TFmReceiver() = default;

void TFmReceiver::reset()
{
    TState &s = *state;
    s.shift.reset();
    s.iq.clear();
    s.mpx.clear();
    s.channel.reset();
    s.resampler.reset();
    s.discriminator.reset();
    s.pll.reset();
    s.stereo.reset();
    s.monoDeemph.reset();
    s.sideDeemph.reset();
    s.soundDc = 0;
    s.spectrum.clear();
    s.window.clear();
    s.mpxSum = 0;
    s.mpxCount = 0;
    rds.reset();
    last = {};
    measured = 0;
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
    s.resampler.reset();
    s.monoDeemph.reset();
    s.sideDeemph.reset();
    s.soundDc = measured > 0 ? last.offsetHz / deviationHz : 0;
}

bool TFmReceiver::tuned() const
{
    return measured > 0 && last.snrDb >= tunedThresholdDb &&
           std::fabs(last.offsetHz) <= tunedOffsetHz;
}

bool TFmReceiver::stereo() const
{
    return state->pll.locked() && tuned() && state->stereo.stereoBlend() >= 0.5;
}

double TFmReceiver::stereoBlend() const
{
    return state->stereo.stereoBlend();
}

void TFmReceiver::process(const std::uint8_t *iq, std::size_t bytes,
                          std::vector<std::int16_t> &sound)
{
    TState &s = *state;
    if (bytes == 0)
        return;
    const std::size_t from = s.iq.size();
    s.shift.process(iq, bytes, s.iq);
    // The spectrum's windows of spectrumSize samples, the last one waiting for the rest.
    for (std::size_t n = from; n < s.iq.size();) {
        const std::size_t take = std::min(spectrumSize - s.window.size(), s.iq.size() - n);
        s.window.insert(s.window.end(), s.iq.begin() + std::ptrdiff_t(n),
                        s.iq.begin() + std::ptrdiff_t(n + take));
        n += take;
        if (s.window.size() == spectrumSize) {
            s.spectrum.add(s.window.data());
            s.window.clear();
        }
    }
    demodulate(sound);
}

void TFmReceiver::demodulate(std::vector<std::int16_t> &sound)
{
    TState &s = *state;
    s.channel.process(s.iq, s.decimated);
    const std::size_t from = s.mpx.size();
    s.mpx.resize(from + s.decimated.size());
    s.discriminator.process(s.decimated.data(), s.decimated.size(), s.mpx.data() + from);
    for (std::size_t n = from; n < s.mpx.size(); ++n)
        s.mpxSum += s.mpx[n];
    s.mpxCount += s.decimated.size();

    if (s.spectrum.windows() >= spectrumWindows) {
        // The channel at the centre of the shifted spectrum; the stick's DC spike a quarter of
        // the rate below, and the band edges where its filters roll off, count for nothing.
        const double centreBin = spectrumSize / 2.0;
        const double dcBin = spectrumSize / 4.0;
        last.snrDb =
            channelOverFloorDb(s.spectrum.power(), centreBin, 100000 / binHz, 150000 / binHz,
                               460000 / binHz, {{dcBin - 10000 / binHz, dcBin + 10000 / binHz}});
        last.offsetHz = s.mpxCount ? s.mpxSum / double(s.mpxCount) * deviationHz : 0;
        last.pilotLevel = s.pll.inPhase();
        last.pilotNoiseDb = s.pll.pilotToNoiseDb();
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

    s.sound.resize(used);
    for (std::size_t n = 0; n < used; ++n) {
        const double m = s.mpx[n];
        double sine, cosine;
        // The noise near the pilot counts once the loop holds its phase (its pull-in is no
        // noise).
        s.pll.step(m, s.sinceReset + n >= TStereoDecoder::holdSamples / 2, sine, cosine);
        if (!soundOn)
            continue;
        const double difference = s.stereo.difference(m, sine, cosine, s.pll.locked());
        s.sound[n] = {float(s.monoDeemph.step(m)), float(s.sideDeemph.step(difference))};
    }
    s.mpx.erase(s.mpx.begin(), s.mpx.begin() + std::ptrdiff_t(used));
    // The blend follows the pilot's noise, once per read.
    s.sinceReset += used;
    s.stereo.follow(s.pll.pilotToNoiseDb(), used, s.sinceReset);
    if (!soundOn)
        return;

    const bool audible = tuned();
    s.resampled.resize(blocks * interpolation);
    s.resampler.process(s.sound.data(), blocks, s.resampled.data());
    std::size_t at = sound.size();
    sound.resize(at + 2 * s.resampled.size());
    for (const std::complex<float> &pair : s.resampled) {
        const float mono = pair.real(), side = pair.imag();
        s.soundDc += dcSmoothing * (mono - s.soundDc);
        const float centred = mono - float(s.soundDc);
        const float left = audible ? (centred + side) * soundScale : 0.0f;
        const float right = audible ? (centred - side) * soundScale : 0.0f;
        sound[at++] = std::int16_t(std::clamp(left, -32767.0f, 32767.0f));
        sound[at++] = std::int16_t(std::clamp(right, -32767.0f, 32767.0f));
    }
}
