#include <cards/rtlsdr/rdsdemod.h>

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double subcarrierHz = 57000;
constexpr double symbolRate = 2375; // two biphase halves per bit of 1187.5 bit/s
constexpr double basebandRate = 16000;
constexpr unsigned filterTaps = 191;
constexpr double filterCutoffHz = 2800;
constexpr float filterAttenuationDb = 60;

// Loop constants, per sample of the 16 kHz baseband. The Costas loop's bandwidth is about
// 10 Hz: wide enough for a subcarrier a few hertz off (a stick's clock error), narrow enough
// to stay put through noise.
constexpr double costasNatural = twoPi * 10 / basebandRate;
constexpr double costasProportional = 2 * 0.707 * costasNatural;
constexpr double costasIntegral = costasNatural * costasNatural;
/// The Costas loop starts from the carrier's phase and level as the first this many samples
/// show them (the square of a binary signal has no sign, so its mean angle is twice the
/// carrier's): started anywhere else, a narrow loop can sit near its unstable point, a quarter
/// turn off, or be thrown off frequency by a level not yet known, for half a second.
constexpr unsigned acquisitionSamples = 320;
constexpr double timingGain = 0.02;     ///< share of a half-symbol's error corrected each time
constexpr double levelSmoothing = 0.01; ///< the symbol level's running average
constexpr double pairingSmoothing = 0.02;

} // namespace

struct TRdsDemodulator::TState {
    double mpxRate;
    unsigned decimation;
    firdecim_crcf decimator = nullptr;
    std::complex<double> oscillator{1, 0};
    std::complex<double> oscillatorStep;
    unsigned sinceRenormalise = 0;
    std::vector<std::complex<float>> mixed;

    // Costas loop.
    double carrierPhase = 0, carrierFrequency = 0;
    double power = 0;
    unsigned acquired = 0;
    std::complex<double> squares{0, 0};
    // Gardner timing at the half-symbol rate.
    double samplesPerHalf = basebandRate / symbolRate;
    double nextStrobe = 0; ///< position of the next strobe, in samples from the current one
    bool midStrobe = false;
    float previous = 0; ///< the previous baseband sample, for interpolation
    float lastSymbol = 0, midValue = 0;
    double level = 1e-3;
    // Pairing the half-symbols into bits.
    float halves[2] = {0, 0};
    unsigned halfCount = 0;
    double pairing[2] = {0, 0};
    bool lastEncoded = false;

    ~TState()
    {
        if (decimator)
            firdecim_crcf_destroy(decimator);
    }
};

TRdsDemodulator::TRdsDemodulator(double mpxRate) : state(std::make_unique<TState>())
{
    state->mpxRate = mpxRate;
    state->decimation = unsigned(std::lround(mpxRate / basebandRate));
    std::vector<float> taps(filterTaps);
    liquid_firdes_kaiser(filterTaps, float(filterCutoffHz / mpxRate), filterAttenuationDb, 0,
                         taps.data());
    state->decimator = firdecim_crcf_create(state->decimation, taps.data(), filterTaps);
    state->oscillatorStep = std::polar(1.0, -twoPi * subcarrierHz / mpxRate);
    reset();
}

TRdsDemodulator::~TRdsDemodulator() = default;

void TRdsDemodulator::reset()
{
    TState &s = *state;
    firdecim_crcf_reset(s.decimator);
    s.oscillator = 1;
    s.carrierPhase = s.carrierFrequency = 0;
    s.power = 0;
    s.acquired = 0;
    s.squares = 0;
    s.nextStrobe = s.samplesPerHalf;
    s.midStrobe = false;
    s.previous = s.lastSymbol = s.midValue = 0;
    s.level = 1e-3;
    s.halfCount = 0;
    s.pairing[0] = s.pairing[1] = 0;
    s.lastEncoded = false;
    sync.reset();
    rds.reset();
}

void TRdsDemodulator::process(const float *mpx, std::size_t count)
{
    TState &s = *state;
    const std::size_t usable = count - count % s.decimation;
    s.mixed.resize(usable);
    for (std::size_t n = 0; n < usable; ++n) {
        s.mixed[n] = std::complex<float>(float(mpx[n] * s.oscillator.real()),
                                         float(mpx[n] * s.oscillator.imag()));
        s.oscillator *= s.oscillatorStep;
        if (++s.sinceRenormalise == 1024) {
            s.oscillator /= std::abs(s.oscillator);
            s.sinceRenormalise = 0;
        }
    }
    // The multiplex arrives in blocks that are multiples of the decimation (the receiver's
    // blocks are); a remainder would only be dropped.
    const unsigned outputs = unsigned(usable / s.decimation);
    std::vector<std::complex<float>> baseband(outputs);
    firdecim_crcf_execute_block(s.decimator, s.mixed.data(), outputs, baseband.data());

    for (const std::complex<float> &z : baseband) {
        // Costas loop for the suppressed carrier: the product of the rails is the phase error
        // of a binary signal whatever its sign.
        const std::complex<double> turned =
            std::complex<double>(z) * std::polar(1.0, -s.carrierPhase);
        const double i = turned.real(), q = turned.imag();
        if (s.acquired < acquisitionSamples) {
            s.squares += turned * turned;
            s.power += (i * i + q * q) / acquisitionSamples;
            if (++s.acquired == acquisitionSamples)
                s.carrierPhase = std::remainder(s.carrierPhase + std::arg(s.squares) / 2, twoPi);
        } else {
            s.power += 0.001 * (i * i + q * q - s.power);
            const double error = i * q / (s.power + 1e-12);
            s.carrierFrequency += costasIntegral * error;
            s.carrierPhase += s.carrierFrequency + costasProportional * error;
            s.carrierPhase = std::remainder(s.carrierPhase, twoPi);
        }

        // Strobes at symbol centres and half-way between, by linear interpolation; nextStrobe
        // is the distance from the previous sample to the next strobe.
        const float value = float(i);
        while (s.nextStrobe <= 1) {
            const float frac = float(std::max(s.nextStrobe, 0.0));
            const float strobe = s.previous + frac * (value - s.previous);
            if (s.midStrobe) {
                s.midValue = strobe;
            } else {
                // Gardner: the mid-point between two symbols of opposite sign lies on the
                // zero crossing when the timing is right; a late strobe sees it past it.
                const double timingError =
                    (s.lastSymbol - strobe) * s.midValue / (s.level * s.level + 1e-12);
                s.nextStrobe += timingGain * s.samplesPerHalf * std::clamp(timingError, -1.0, 1.0);
                s.level += levelSmoothing * (std::fabs(strobe) - s.level);
                s.lastSymbol = strobe;
                symbol(strobe);
            }
            s.midStrobe = !s.midStrobe;
            s.nextStrobe += s.samplesPerHalf / 2;
        }
        s.nextStrobe -= 1;
        s.previous = value;
    }
}

void TRdsDemodulator::symbol(float value)
{
    // A bit is two halves of opposite sign; which pairs of halves form the bits shows in the
    // larger difference between its two members over time.
    TState &s = *state;
    s.halves[0] = s.halves[1];
    s.halves[1] = value;
    const unsigned parity = s.halfCount++ & 1;
    const double difference = std::fabs(s.halves[0] - s.halves[1]);
    s.pairing[parity] += pairingSmoothing * (difference - s.pairing[parity]);
    if (s.halfCount < 2)
        return;
    const unsigned bitParity = s.pairing[0] >= s.pairing[1] ? 0 : 1;
    if (parity != bitParity)
        return;
    const bool encoded = s.halves[0] > s.halves[1];
    sync.putBit(encoded != s.lastEncoded);
    s.lastEncoded = encoded;
}
