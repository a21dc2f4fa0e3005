#include <sound/clockdrift.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

constexpr int halfTaps = 16;
constexpr std::size_t taps = 2 * halfTaps;
/// Frames of the past kept: the window, and room for how far behind the newest an output lies.
constexpr int keptFrames = 3 * int(taps);
constexpr int phases = 256;
constexpr double pi = 3.141592653589793;
/// Kaiser window's beta: about 90 dB down in the stopband.
constexpr double beta = 9.0;
constexpr double audioRate = 48000;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

/// table[p][k]: the weight of frame k of the window (0..taps-1) for an output p / phases past
/// frame halfTaps - 1 of it; one extra phase for the interpolation at the end.
const std::array<std::array<float, taps>, phases + 1> table = [] {
    std::array<std::array<float, taps>, phases + 1> t{};
    const double norm = besselI0(beta);
    // A cutoff a little under half the rate: 20 kHz is kept, the images above it go.
    const double cutoff = 0.45;
    for (int p = 0; p <= phases; ++p) {
        const double fraction = double(p) / phases;
        double sum = 0;
        for (std::size_t k = 0; k < taps; ++k) {
            const double x = double(int(k) - (halfTaps - 1)) - fraction;
            const double w = x / halfTaps;
            const double window =
                std::fabs(w) < 1 ? besselI0(beta * std::sqrt(1 - w * w)) / norm : 0;
            const double sinc = x == 0 ? 1 : std::sin(2 * pi * cutoff * x) / (2 * pi * cutoff * x);
            t[std::size_t(p)][k] = float(sinc * window);
            sum += sinc * window;
        }
        for (std::size_t k = 0; k < taps; ++k)
            t[std::size_t(p)][k] = float(t[std::size_t(p)][k] / sum);
    }
    return t;
}();

} // namespace

TDriftResampler::TDriftResampler()
{
    reset();
}

void TDriftResampler::reset()
{
    history.assign(2 * std::size_t(keptFrames), 0.0f);
    behind = halfTaps - 1;
}

template <bool sound>
std::size_t TDriftResampler::run(const std::int16_t *frames, std::size_t count, double ratio,
                                 std::vector<std::int16_t> *out)
{
    const double step = 1 / std::clamp(ratio, 0.99, 1.01);
    std::size_t made = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if constexpr (sound) {
            history.push_back(frames[2 * n]);
            history.push_back(frames[2 * n + 1]);
        }
        behind += 1;
        // An output needs halfTaps frames after it: it is made once the newest frame is that
        // far ahead.
        while (behind >= halfTaps) {
            if constexpr (sound) {
                // The output lies fraction past frame "base", which is whole frames behind the
                // newest; its window begins halfTaps - 1 frames before base.
                const double whole = std::ceil(behind);
                const double fraction = whole - behind;
                const double scaled = fraction * phases;
                const int p = std::min(int(scaled), phases - 1);
                const float mix = float(scaled - p);
                const std::array<float, taps> &a = table[std::size_t(p)];
                const std::array<float, taps> &b = table[std::size_t(p + 1)];
                const std::size_t frameCount = history.size() / 2;
                const float *h = history.data() + 2 * (frameCount - std::size_t(whole) - halfTaps);
                float left = 0, right = 0;
                for (std::size_t k = 0; k < taps; ++k) {
                    const float weight = a[k] + mix * (b[k] - a[k]);
                    left += weight * h[2 * k];
                    right += weight * h[2 * k + 1];
                }
                out->push_back(std::int16_t(std::clamp(std::lround(left), -32767L, 32767L)));
                out->push_back(std::int16_t(std::clamp(std::lround(right), -32767L, 32767L)));
            }
            ++made;
            behind -= step;
        }
        if constexpr (sound) {
            if (history.size() >= 8 * std::size_t(keptFrames))
                history.erase(history.begin(), history.end() - 2 * std::ptrdiff_t(keptFrames));
        }
    }
    return made;
}

void TDriftResampler::process(const std::int16_t *frames, std::size_t count, double ratio,
                              std::vector<std::int16_t> &out)
{
    run<true>(frames, count, ratio, &out);
}

std::size_t TDriftResampler::advance(std::size_t count, double ratio)
{
    return run<false>(nullptr, count, ratio, nullptr);
}

std::size_t TDriftResampler::silence(std::size_t count, double ratio)
{
    // The outputs are read from the end of the past, so silence there is silence heard next.
    const std::size_t kept = std::min(count, std::size_t(keptFrames));
    history.erase(history.begin(), history.begin() + 2 * std::ptrdiff_t(kept));
    history.insert(history.end(), 2 * kept, 0.0f);
    return run<false>(nullptr, count, ratio, nullptr);
}

double TDriftControl::segmentDrift(double &weight) const
{
    weight = 0;
    if (n < 2)
        return 0;
    const double meanT = st / n, meanP = sp / n;
    const double varT = stt / n - meanT * meanT;
    // Less than a second of line says nothing worth weighing.
    if (varT * 12 < 1)
        return 0;
    const double slope = (stp / n - meanT * meanP) / varT; // frames played per second
    weight = n * varT;
    return slope / audioRate - 1;
}

double TDriftControl::update(double delayFrames, double waitingFrames, double seconds)
{
    time += seconds;
    if (settling > 0) {
        settling -= seconds;
        smoothing = false;
        return current;
    }
    // The device's clock: the frames it has played against the stick's time.
    const double played = written - delayFrames;
    n += 1;
    st += time;
    sp += played;
    stt += time * time;
    stp += time * played;
    double weight;
    const double now = segmentDrift(weight);
    if (weight + priorWeight > 0)
        learnt = std::clamp((now * weight + priorDrift * priorWeight) / (weight + priorWeight),
                            -maxCorrection, maxCorrection);

    const double error = (delayFrames + waitingFrames - target) / audioRate; // seconds too many
    if (!smoothing) {
        smoothed = error;
        smoothing = true;
    } else {
        smoothed += (error - smoothed) * std::min(1.0, seconds / smoothingSeconds);
    }
    const double wanted = 1 + std::clamp(learnt - std::clamp(pull * smoothed, -maxPull, maxPull),
                                         -maxCorrection, maxCorrection);
    // The ratio glides: a pitch that moves by parts per million is not heard.
    const double slew = maxSlewPerSecond * seconds;
    current = std::clamp(wanted, current - slew, current + slew);
    return current;
}

void TDriftControl::restart()
{
    double weight;
    const double now = segmentDrift(weight);
    if (weight > 0) {
        priorDrift = (now * weight + priorDrift * priorWeight) / (weight + priorWeight);
        priorWeight += weight;
    }
    n = st = sp = stt = stp = 0;
    written = 0;
    time = 0;
    settling = settleSeconds;
    smoothing = false;
}

TDriftModelResult modelDrift(double ppm, double seconds, double jitterMs, std::uint64_t seed)
{
    constexpr std::size_t chunkFrames = 384; // one read of the stick: 8 ms
    constexpr double bufferFrames = 0.16 * audioRate;
    const double chunkSeconds = double(chunkFrames) / audioRate;
    const double deviceRate = audioRate * (1 + ppm * 1e-6);
    TDriftResampler resampler;
    TDriftControl control(bufferFrames / 2);
    TDriftModelResult result;
    result.minFillMs = 1e9;
    std::uint64_t random = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto uniform = [&] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return double(random >> 11) / double(1ull << 53);
    };
    double written = 0;      // frames given to the device
    double startedAt = -1;   // when it began to play (simulated seconds)
    double playedBefore = 0; // frames played before the last start
    double lastRatio = 1;
    const auto played = [&](double t) {
        return startedAt < 0 ? playedBefore : playedBefore + (t - startedAt) * deviceRate;
    };
    const std::size_t chunks = std::size_t(seconds / chunkSeconds);
    for (std::size_t c = 0; c < chunks; ++c) {
        // The read arrives on time by the stick's clock, a little late by the machine's.
        const double t = double(c + 1) * chunkSeconds + uniform() * jitterMs / 1000;
        if (startedAt >= 0 && played(t) > written) {
            // Dry: the device stops, and starts again at half its buffer.
            ++result.underruns;
            playedBefore = written;
            startedAt = -1;
            control.restart();
            resampler.reset();
        }
        const double fill = written - played(t);
        if (t >= 180) {
            const double ms = fill / audioRate * 1000;
            result.minFillMs = std::min(result.minFillMs, ms);
            result.maxFillMs = std::max(result.maxFillMs, ms);
        }
        // The device tells its fill to the millisecond.
        const double told = std::floor(fill / 48) * 48;
        const double ratio = control.update(told, 0, chunkSeconds);
        if (c > 0)
            result.ratioSpreadPpm =
                std::max(result.ratioSpreadPpm, std::fabs(ratio - lastRatio) * 1e6);
        lastRatio = ratio;
        const double frames = double(resampler.advance(chunkFrames, ratio));
        control.wrote(std::size_t(frames));
        if (fill + frames > bufferFrames)
            ++result.overruns;
        written += frames;
        if (startedAt < 0 && written - playedBefore >= bufferFrames / 2)
            startedAt = t;
        if (c + 1 == std::size_t(60 / chunkSeconds))
            result.learntPpmAtMinute = control.drift() * 1e6;
    }
    result.learntPpmAtEnd = control.drift() * 1e6;
    return result;
}
