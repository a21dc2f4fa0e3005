// Figures 13 to 18, 20 and 21: the SDR receiver on the synthetic band (8-bit IQ at 1.024 MS/s as a
// stick delivers it).
//   13. The signal processing's CPU time per second of sound, as a share of one core; and each
//       of its stages alone (the shift to the channel, the channel's spectrum, the channel
//       filter, the discriminator, the pilot loop, the stereo decoder with de-emphasis, the
//       resampler to 48 kHz for both channels, the RDS demodulator), per second of signal.
//   14. Tune to sound: from setFrequency on the card until the new station's sound is handed to
//       the sound output, and until it is heard from a model of the ALSA device as the card sets
//       it up (160 ms buffer, playing once half of it is there; at a retune the old station's
//       unplayed sound is taken back and the new one's written in its place).
//   15. Sound quality at two noise levels: mono SNR (SINAD of a 1 kHz tone) and stereo
//       separation (a tone on the left only).
//   16. RDS: seconds of signal from the tuning to the whole programme service name, sent back to
//       back (four groups 0A): within those four groups and 0.1 s; sent in the synthetic band's
//       broadcaster's order (the name in four groups of eleven, RadioText and other groups
//       between, the clock at the minute): within one cycle of that order and 0.1 s; and the
//       wrong names shown in
//       1000 tunings to a station at a carrier-to-noise ratio of 12 dB, and of 16 dB (where
//       names come with many blocks in error): none.
//   17. The fast band scan: the sweep of 87-108 MHz on a source paced as a stick delivers, and
//       with the RDS names listened for.
//   18. Underruns of the ALSA device model in 60 s of play at real time from just after a
//       retune, with every core kept busy by other threads. (Run faster, the device's buffer would
//       last shorter than it does in use: at four times real time its 160 ms are 40 ms, and a
//       machine loaded as here then does starve it now and then.)
//   20. Clock drift: the sound thread's control loop on a model of a sound card whose clock
//       runs 100 ppm fast or slow against the stick's, over two hours of sound in simulated
//       time: underruns and overruns, and the clocks' difference as the loop has measured it
//       after the first minute.
//   21. The card's stop: from stop until it has returned, with a sound device whose write
//       never returns by itself and a stick that has stopped delivering without an error.

#include <bench/figures.h>

#include <cards/rtlsdr/bandscan.h>
#include <cards/rtlsdr/fmreceiver.h>
#include <cards/rtlsdr/fmstages.h>
#include <cards/rtlsdr/periodogram.h>
#include <cards/rtlsdr/rdsdemod.h>
#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/syntheticband.h>
#include <sound/clockdrift.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr std::size_t readBytes = 16384; // one read of a stick: 8 ms
constexpr double cpuGoal = 0.10;         ///< of one stage
/// The whole receiver, with RDS, RadioText and the mono blend, at the stick's 1.024 MS/s.
constexpr double receiverCpuGoal = 0.035;
constexpr double latencyGoalMs = 80;
constexpr double snrGoalDb = 40;
constexpr double separationGoalDb = 25;
/// Four groups of 104 bits at 1187.5 bit/s, and 0.1 s for the receiver to lock onto them.
constexpr double psCycleSeconds = 4 * 104 / 1187.5;
constexpr double psGoalSeconds = psCycleSeconds + 0.1;
/// One cycle of the broadcaster's order, and the same 0.1 s.
constexpr double orderCycleSeconds =
    double(std::char_traits<char>::length(defaultRdsOrder)) * 104 / 1187.5;
constexpr double orderGoalSeconds = orderCycleSeconds + 0.1;
constexpr int noisyTunings = 1000;
constexpr double noisyCnrDb[] = {12, 16};
/// How long each noisy tuning is listened to when no name comes: two chances at the name.
constexpr double noisyListenSeconds = 1;
// The mono blend: a weak stereo station as clean as mono, a strong one as far apart as ever.
constexpr double blendCnrDb = 18;
constexpr double blendSeparationGoalDb = 45;
constexpr double scanGoalSeconds = 2;
// The ALSA device as the card opens it: 160 ms of buffer, playback starting at half.
constexpr double deviceBufferSeconds = 0.16;
constexpr double playSeconds = 60;

// The stations of fmtuner-sim, two of them with names.
const std::vector<std::uint32_t> simStations = {87500,  91200,  95000, 100100,
                                                101700, 104300, 107400};

std::vector<TSynthStation> simBand()
{
    std::vector<TSynthStation> names(2);
    names[0].kHz = 101700;
    names[0].ps = "MAYAK";
    names[1].kHz = 104300;
    names[1].ps = "RECORD";
    return TSyntheticBand::stationsFor(simStations, names);
}

// ---- measuring the sound --------------------------------------------------------------------

std::vector<double> channel(const std::vector<std::int16_t> &sound, int which, std::size_t first)
{
    std::vector<double> out;
    for (std::size_t n = 2 * first + std::size_t(which); n < sound.size(); n += 2)
        out.push_back(sound[n]);
    return out;
}

std::complex<double> amplitudeAt(const std::vector<double> &x, double hz)
{
    std::complex<double> sum = 0;
    const double step = 2 * M_PI * hz / TFmReceiver::audioRate;
    for (std::size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar(1.0, -step * double(n));
    return 2.0 * sum / double(x.size());
}

/// The tone's power over everything else (the mean removed).
double sinadDb(std::vector<double> x, double hz)
{
    double mean = 0;
    for (double v : x)
        mean += v / double(x.size());
    double total = 0;
    for (double &v : x) {
        v -= mean;
        total += v * v;
    }
    const std::complex<double> a = amplitudeAt(x, hz);
    const double tone = std::norm(a) / 2 * double(x.size());
    return 10 * std::log10(tone / std::max(total - tone, 1e-9));
}

/// Receives seconds of band tuned to kHz; the sound.
std::vector<std::int16_t> receive(TSyntheticBand &band, TFmReceiver &rx, std::uint32_t kHz,
                                  double seconds)
{
    band.tune(kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    std::vector<std::uint8_t> iq(readBytes);
    std::vector<std::int16_t> sound;
    for (double t = 0; t < seconds; t += readBytes / 2.0 / TFmReceiver::iqRate) {
        band.generate(iq.data(), iq.size() / 2);
        rx.process(iq.data(), iq.size(), sound);
    }
    return sound;
}

// ---- figure 13 ------------------------------------------------------------------------------

void dspCpu(benchmark::State &state)
{
    // A stereo station with RDS and two neighbours, at moderate noise: the whole chain works.
    std::vector<TSynthStation> stations = TSyntheticBand::stationsFor({99800, 100000, 100400}, {});
    stations[1].ps = "MAYAK";
    TSyntheticBand band(stations, 30);
    band.tune(100000000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    const double seconds = 10;
    std::vector<std::uint8_t> iq(std::size_t(2 * seconds * TFmReceiver::iqRate));
    band.generate(iq.data(), iq.size() / 2);
    double cpu = 0, wall = 0, quietCpu = 0;
    std::size_t frames = 0;
    for (auto _ : state) {
        {
            // The sound off: what the indicator, RDS and the station test need.
            TFmReceiver rx;
            rx.setSound(false);
            std::vector<std::int16_t> none;
            const double c0 = cpuSeconds();
            for (std::size_t at = 0; at < iq.size(); at += readBytes)
                rx.process(iq.data() + at, std::min(readBytes, iq.size() - at), none);
            quietCpu = cpuSeconds() - c0;
        }
        TFmReceiver rx;
        std::vector<std::int16_t> sound;
        sound.reserve(std::size_t(2.2 * seconds * TFmReceiver::audioRate));
        const double c0 = cpuSeconds(), w0 = nowSeconds();
        for (std::size_t at = 0; at < iq.size(); at += readBytes)
            rx.process(iq.data() + at, std::min(readBytes, iq.size() - at), sound);
        cpu = cpuSeconds() - c0;
        wall = nowSeconds() - w0;
        frames = sound.size() / 2;
        state.SetIterationTime(wall);
    }
    const double audio = double(frames) / TFmReceiver::audioRate;
    const double share = cpu / audio;
    state.counters["core_share"] = share;
    addFigure(
        {"13",
         format("SDR signal processing, 1.024 MS/s to 48 kHz stereo with RDS, %.0f s of sound",
                audio),
         format("CPU %.3f s per second of sound (wall %.3f s)", cpu / audio, wall / audio),
         "one core", share, format("<= %.3f", receiverCpuGoal), share <= receiverCpuGoal});
    const double quiet = quietCpu / seconds;
    addFigure({"13", "SDR signal processing with the sound off (muted): measurements, pilot, RDS",
               format("CPU %.3f s per second of signal", quiet), "the same with the sound",
               quiet / share, "< the same with the sound", quiet < share});
}

void stageCpu(benchmark::State &state)
{
    // The signal of figure 13, each stage fed what the one before it made.
    std::vector<TSynthStation> stations = TSyntheticBand::stationsFor({99800, 100000, 100400}, {});
    stations[1].ps = "MAYAK";
    TSyntheticBand band(stations, 30);
    band.tune(100000000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    const double seconds = 5;
    std::vector<std::uint8_t> iq(std::size_t(2 * seconds * TFmReceiver::iqRate));
    band.generate(iq.data(), iq.size() / 2);
    struct TStage {
        const char *what;
        double cpu;
    } stages[] = {{"the shift to the channel (bytes to samples)", 0},
                  {"the channel's spectrum (the station test's measurement)", 0},
                  {"the channel filter and decimation by 4", 0},
                  {"the discriminator", 0},
                  {"the pilot loop", 0},
                  {"the stereo decoder and de-emphasis of both channels", 0},
                  {"the resampler to 48 kHz, both channels", 0},
                  {"the RDS demodulator and decoder", 0}};
    for (auto _ : state) {
        const double w0 = nowSeconds();
        const std::size_t read = readBytes, samples = read / 2;
        // The stages' outputs in memory already touched, as the receiver's buffers are after its
        // first reads: the first touch of a page is no stage's work.
        std::vector<std::complex<float>> shifted(iq.size() / 2);
        shifted.clear();
        TQuarterShift shift;
        double c0 = cpuSeconds();
        for (std::size_t at = 0; at < iq.size(); at += read)
            shift.process(iq.data() + at, std::min(read, iq.size() - at), shifted);
        stages[0].cpu = cpuSeconds() - c0;

        TPeriodogram spectrum(512);
        c0 = cpuSeconds();
        for (std::size_t at = 0; at + 512 <= shifted.size(); at += 512) {
            spectrum.add(shifted.data() + at);
            if (spectrum.windows() == 32)
                benchmark::DoNotOptimize(spectrum.power()), spectrum.clear();
        }
        stages[1].cpu = cpuSeconds() - c0;

        TChannelFilter channel;
        std::vector<std::complex<float>> pending, out, mpxIq(shifted.size() / 4);
        mpxIq.clear();
        c0 = cpuSeconds();
        for (std::size_t at = 0; at < shifted.size(); at += samples) {
            pending.insert(pending.end(), shifted.begin() + std::ptrdiff_t(at),
                           shifted.begin() +
                               std::ptrdiff_t(std::min(at + samples, shifted.size())));
            channel.process(pending, out);
            mpxIq.insert(mpxIq.end(), out.begin(), out.end());
        }
        stages[2].cpu = cpuSeconds() - c0;

        TFmDiscriminator discriminator(TFmReceiver::mpxRate);
        std::vector<float> mpx(mpxIq.size());
        c0 = cpuSeconds();
        for (std::size_t at = 0; at < mpxIq.size(); at += samples / 4)
            discriminator.process(mpxIq.data() + at, std::min(samples / 4, mpxIq.size() - at),
                                  mpx.data() + at);
        stages[3].cpu = cpuSeconds() - c0;

        TPilotPll pll;
        std::vector<double> sines(mpx.size()), cosines(mpx.size());
        std::vector<bool> locked(mpx.size());
        c0 = cpuSeconds();
        for (std::size_t n = 0; n < mpx.size(); ++n) {
            pll.step(mpx[n], true, sines[n], cosines[n]);
            locked[n] = pll.locked();
        }
        stages[4].cpu = cpuSeconds() - c0;

        TStereoDecoder stereo;
        TDeemphasis monoDeemph(50, TFmReceiver::mpxRate), sideDeemph(50, TFmReceiver::mpxRate);
        std::vector<std::complex<float>> pairs(mpx.size());
        c0 = cpuSeconds();
        for (std::size_t n = 0; n < mpx.size(); ++n)
            pairs[n] = {
                float(monoDeemph.step(mpx[n])),
                float(sideDeemph.step(stereo.difference(mpx[n], sines[n], cosines[n], locked[n])))};
        stages[5].cpu = cpuSeconds() - c0;

        TAudioResampler resampler;
        const std::size_t block = TAudioResampler::decimation, perRead = samples / 4 / block;
        std::vector<std::complex<float>> sound(perRead * TAudioResampler::interpolation);
        c0 = cpuSeconds();
        for (std::size_t at = 0; at + block <= pairs.size(); at += perRead * block) {
            const std::size_t blocks = std::min(perRead, (pairs.size() - at) / block);
            resampler.process(pairs.data() + at, blocks, sound.data());
            benchmark::DoNotOptimize(sound.data());
        }
        stages[6].cpu = cpuSeconds() - c0;

        TRdsDemodulator rds(TFmReceiver::mpxRate);
        c0 = cpuSeconds();
        for (std::size_t at = 0; at < mpx.size(); at += samples / 4)
            rds.process(mpx.data() + at, std::min(samples / 4, mpx.size() - at));
        stages[7].cpu = cpuSeconds() - c0;
        if (rds.decoder().ps() != "MAYAK")
            state.SkipWithError("the RDS demodulator did not hear the name");
        state.SetIterationTime(nowSeconds() - w0);
    }
    for (const TStage &stage : stages) {
        const double share = stage.cpu / seconds;
        addFigure({"13", format("SDR stage: %s, %.0f s of signal", stage.what, seconds),
                   format("CPU %.4f s per second of signal", share), "one core", share,
                   format("<= %.2f", cpuGoal), share <= cpuGoal});
    }
}

// ---- the stick and the sound device, paced --------------------------------------------------

/// The synthetic band paced as a stick delivers it, speed times as fast as real time.
class TPacedSource final : public TIqSource
{
public:
    TPacedSource(std::vector<TSynthStation> stations, double aSpeed)
        : band(std::move(stations), 40), speed(aSpeed)
    {
    }
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        if (sampleRate != band.sampleRate())
            start = -1, delivered = 0; // the schedule counts samples at one rate
        band.tune(centreHz, sampleRate);
        return true;
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        if (cancelled)
            return 0;
        const std::size_t count = std::min<std::size_t>(size / 2, band.sampleRate() / 125);
        if (start < 0)
            start = nowSeconds();
        const double due = start + double(delivered + count) / band.sampleRate() / speed;
        const double now = nowSeconds();
        if (now - due > 1)
            start = now, delivered = 0; // stalled for a second: a stick's buffers overflow
        else if (due > now)
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        band.generate(buffer, count);
        delivered += count;
        return cancelled ? 0 : 2 * count;
    }
    void cancel() override { cancelled = true; }
    TSourceReport problem() const override { return {}; }

private:
    TSyntheticBand band;
    double speed;
    double start = -1;
    std::uint64_t delivered = 0;
    std::atomic<bool> cancelled{false};
};

/// The ALSA device as the card sets it up: a buffer of deviceBufferSeconds that write blocks
/// on while it is full; playback starts when it is half full; a buffer that runs dry is an
/// underrun, recovered (playback starts again once it is full); discard empties it. While it
/// plays, what is not yet played can be taken back (as snd_pcm_rewind does), all but the
/// millisecond its DMA has already fetched. speed: as the source.
class TDeviceModel final : public TSoundOutput
{
public:
    explicit TDeviceModel(double aSpeed) : speed(aSpeed) {}

    void write(const std::int16_t *frames, std::size_t count) override
    {
        std::unique_lock<std::mutex> hold(lock);
        const double rate = TFmReceiver::audioRate * speed;
        const double bufferFrames = deviceBufferSeconds * TFmReceiver::audioRate;
        const double now = nowSeconds();
        if (started && played(now) > double(written)) {
            ++dry;
            restart();
        }
        // The first loud frame since the retune after the mark, by its index in the stream.
        for (std::size_t n = 0; n < count && armed && loudIndex < 0; ++n)
            if (std::abs(frames[2 * n]) > 1000 || std::abs(frames[2 * n + 1]) > 1000) {
                loudIndex = double(written + n);
                handedAt = now;
            }
        written += count;
        if (!started && double(written) >= bufferFrames / 2) {
            started = true;
            startedAt = now;
        }
        if (started) {
            // Blocks while the buffer is full, as snd_pcm_writei does.
            const double excess = double(written) - played(now) - bufferFrames;
            if (excess > 0) {
                hold.unlock();
                std::this_thread::sleep_for(std::chrono::duration<double>(excess / rate));
            }
        }
    }
    /// The receiver empties the buffer when it starts on a new tuning: from here on, sound is
    /// of the new station.
    void discard() override
    {
        std::lock_guard<std::mutex> hold(lock);
        restart();
        armed = loudWanted;
    }
    bool canRewind() const override { return true; }
    std::size_t rewind(std::size_t keepFrames) override
    {
        std::lock_guard<std::mutex> hold(lock);
        armed = loudWanted; // what is written from here on is of the new station
        if (!started)
            return 0;
        const double left = double(written) - played(nowSeconds());
        const double back = std::floor(
            left - std::max(double(keepFrames), fetchedSeconds * TFmReceiver::audioRate));
        if (back <= 0)
            return 0;
        written -= std::uint64_t(back);
        if (loudIndex >= double(written) && loudWanted)
            loudIndex = -1; // not heard: it was taken back
        return std::size_t(back);
    }
    unsigned underruns() const override { return dry; }
    long buffered() override
    {
        std::lock_guard<std::mutex> hold(lock);
        const double left = started ? double(written) - played(nowSeconds()) : double(written);
        return long(std::max(left, 0.0));
    }
    std::size_t bufferFrames() const override
    {
        return std::size_t(deviceBufferSeconds * TFmReceiver::audioRate);
    }

    /// From the thread that retunes: the next loud frame is the new station's.
    void mark()
    {
        std::lock_guard<std::mutex> hold(lock);
        loudWanted = true;
        armed = false;
        loudIndex = -1;
    }
    /// When the loud frame since the mark was handed over and when it is heard; false while
    /// it is not there or not yet playing.
    bool loud(double &handed, double &heard)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (loudIndex < 0 || !started)
            return false;
        handed = handedAt;
        heard = startedAt + loudIndex / (TFmReceiver::audioRate * speed);
        loudWanted = armed = false;
        return true;
    }
    /// The underruns so far (from any thread).
    unsigned dryRuns()
    {
        std::lock_guard<std::mutex> hold(lock);
        return dry;
    }

private:
    static constexpr double fetchedSeconds = 0.001;
    double speed;
    std::mutex lock;
    std::uint64_t written = 0; ///< frames since playback was last prepared
    bool started = false;
    double startedAt = 0;
    unsigned dry = 0;
    bool loudWanted = false, armed = false;
    double loudIndex = -1, handedAt = 0;

    double played(double now) const { return (now - startedAt) * TFmReceiver::audioRate * speed; }
    void restart()
    {
        written = 0;
        started = false;
        if (loudIndex >= 0 && loudWanted)
            loudIndex = -1; // not heard yet: it went with the buffer
    }
};

std::vector<TSynthStation> pacedStations;
double pacedSpeed = 1;

std::unique_ptr<TIqSource> openPaced(const std::string &, TSourceReport &)
{
    return std::make_unique<TPacedSource>(pacedStations, pacedSpeed);
}

bool anyArgument(const std::string &)
{
    return true;
}

/// A card on a paced source with the device model as its sound; null when it does not start.
std::unique_ptr<TRtlSdrCard> pacedCard(double speed, TDeviceModel *&device)
{
    pacedStations = simBand();
    pacedSpeed = speed;
    unsetenv("RADIO");
    auto card = std::make_unique<TRtlSdrCard>("rtlsdr", openPaced, anyArgument, true);
    auto model = std::make_unique<TDeviceModel>(speed);
    device = model.get();
    card->useSound(std::move(model));
    if (card->detect() != 0)
        return nullptr;
    return card;
}

// ---- figure 14 ------------------------------------------------------------------------------

void tuneToSound(benchmark::State &state)
{
    TDeviceModel *device = nullptr;
    auto card = pacedCard(1, device);
    if (!card) {
        state.SkipWithError("the card did not start");
        return;
    }
    card->unmute();
    TSamples handed, heard;
    const std::uint32_t stations[] = {91200, 101700, 95000, 104300};
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 24; ++i) {
            device->mark();
            const double t0 = nowSeconds();
            card->setFrequency(stations[i % 4]);
            double h = 0, p = 0;
            while (!device->loud(h, p) && nowSeconds() - t0 < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (h == 0) {
                ++missed;
                continue;
            }
            // Let the heard moment pass before the next retune empties the buffer.
            while (nowSeconds() < p + 0.05)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (i >= 4) { // the first tunings warm the threads up
                handed.add(h - t0);
                heard.add(p - t0);
            }
        }
        state.SetIterationTime(1);
    }
    const unsigned dry = device->dryRuns();
    card.reset();
    if (missed > 0 || heard.size() == 0) {
        state.SkipWithError("a tuning was not heard");
        return;
    }
    const double worst = heard.max() * 1000;
    state.counters["heard_ms"] = heard.percentile(50) * 1000;
    addFigure({"14",
               format("tune to sound, SDR card on a source paced as a stick, %zu tunings between "
                      "stations",
                      heard.size()),
               format("heard: median %.1f ms, worst %.1f ms (handed to the sound output: median "
                      "%.1f ms, worst %.1f ms); %u underruns",
                      heard.percentile(50) * 1000, worst, handed.percentile(50) * 1000,
                      handed.max() * 1000, dry),
               format("%.0f ms", latencyGoalMs), worst / latencyGoalMs,
               format("worst < %.0f ms, no underrun", latencyGoalMs),
               worst < latencyGoalMs && dry == 0});
}

// ---- figure 15 ------------------------------------------------------------------------------

void soundQuality(benchmark::State &state)
{
    struct TLevel {
        double cnrDb;
        double snr = 0, separation = 0;
    } levels[] = {{40}, {25}};
    double weakSinad = 0, strongSeparation = 0;
    for (auto _ : state) {
        {
            // A weak stereo station with one tone on both channels: blended to mono.
            TSynthStation weak;
            weak.kHz = 100000;
            weak.leftHz = weak.rightHz = 1000;
            TSyntheticBand weakBand({weak}, blendCnrDb);
            TFmReceiver weakRx;
            const auto sound = receive(weakBand, weakRx, weak.kHz, 2.5);
            const std::size_t settled = TFmReceiver::audioRate / 2;
            weakSinad = std::min(sinadDb(channel(sound, 0, settled), 1000),
                                 sinadDb(channel(sound, 1, settled), 1000));
        }
        for (TLevel &l : levels) {
            TSynthStation mono;
            mono.kHz = 100000;
            mono.stereo = false;
            mono.leftHz = mono.rightHz = 1000;
            TSyntheticBand monoBand({mono}, l.cnrDb);
            TFmReceiver monoRx;
            const auto sound = receive(monoBand, monoRx, mono.kHz, 2.5);
            const std::size_t settled = TFmReceiver::audioRate / 2;
            l.snr = std::min(sinadDb(channel(sound, 0, settled), 1000),
                             sinadDb(channel(sound, 1, settled), 1000));

            TSynthStation stereo = mono;
            stereo.stereo = true;
            stereo.rightHz = 0;
            TSyntheticBand stereoBand({stereo}, l.cnrDb);
            TFmReceiver stereoRx;
            const auto both = receive(stereoBand, stereoRx, stereo.kHz, 2.5);
            l.separation = 20 * std::log10(std::abs(amplitudeAt(channel(both, 0, settled), 1000)) /
                                           std::abs(amplitudeAt(channel(both, 1, settled), 1000)));
        }
        state.SetIterationTime(1);
    }
    strongSeparation = levels[0].separation;
    addFigure({"15",
               format("a weak stereo station blended to mono: SINAD of a 1 kHz tone on both "
                      "channels at CNR %.0f dB",
                      blendCnrDb),
               format("%.1f dB", weakSinad), format("%.0f dB", snrGoalDb), weakSinad / snrGoalDb,
               format(">= %.0f dB", snrGoalDb), weakSinad >= snrGoalDb});
    addFigure(
        {"15",
         format("stereo separation kept by the blend, station at CNR %.0f dB", levels[0].cnrDb),
         format("%.1f dB", strongSeparation), format("%.0f dB", blendSeparationGoalDb),
         strongSeparation / blendSeparationGoalDb, format(">= %.0f dB", blendSeparationGoalDb),
         strongSeparation >= blendSeparationGoalDb});
    for (const TLevel &l : levels) {
        addFigure({"15", format("mono SNR (SINAD, 1 kHz tone), station at CNR %.0f dB", l.cnrDb),
                   format("%.1f dB", l.snr), format("%.0f dB", snrGoalDb), l.snr / snrGoalDb,
                   format(">= %.0f dB", snrGoalDb), l.snr >= snrGoalDb});
        addFigure(
            {"15",
             format("stereo separation (1 kHz on the left only), station at CNR %.0f dB", l.cnrDb),
             format("%.1f dB", l.separation), format("%.0f dB", separationGoalDb),
             l.separation / separationGoalDb, format(">= %.0f dB", separationGoalDb),
             l.separation >= separationGoalDb});
    }
}

// ---- figure 16 ------------------------------------------------------------------------------

/// Signal of the station at kHz with its name in the order of groups given, at cnrDb, from
/// another point of the transmitter's groups for each start, given to a new receiver until done
/// says so or limit seconds have passed; the seconds given.
template <typename Done>
double listenToPs(std::uint32_t kHz, double cnrDb, std::uint64_t start, double limit, Done done,
                  const char *order = "0")
{
    TSynthStation s;
    s.kHz = kHz;
    s.ps = "MAYAK";
    s.order = order;
    s.text = "Radio Mayak: the news at the top of every hour, music between";
    TSyntheticBand band({s}, cnrDb, start + 1);
    band.tune(90000000, TFmReceiver::iqRate);
    std::vector<std::uint8_t> skip(2 * std::size_t(7919 * (start % 97 + 1)));
    band.generate(skip.data(), skip.size() / 2);
    band.tune(s.kHz * 1000 - TFmReceiver::stationOffsetHz, TFmReceiver::iqRate);
    TFmReceiver rx;
    std::vector<std::uint8_t> iq(readBytes);
    std::vector<std::int16_t> sound;
    double t = 0;
    while (t < limit) {
        band.generate(iq.data(), iq.size() / 2);
        rx.process(iq.data(), iq.size(), sound);
        sound.clear();
        t += readBytes / 2.0 / TFmReceiver::iqRate;
        if (done(rx.rdsName()))
            break;
    }
    return t;
}

void timeToPs(benchmark::State &state)
{
    struct TLevel {
        double cnrDb;
        const char *order; ///< "0": back to back
        double goal;
        TSamples seconds;
        int missed = 0;
    } levels[] = {{40, "0", psGoalSeconds, {}},
                  {25, "0", psGoalSeconds, {}},
                  {40, defaultRdsOrder, orderGoalSeconds, {}},
                  {25, defaultRdsOrder, orderGoalSeconds, {}}};
    const int starts = 12;
    int wrong[std::size(noisyCnrDb)] = {}, named[std::size(noisyCnrDb)] = {};
    for (auto _ : state) {
        for (TLevel &l : levels) {
            for (int i = 0; i < starts; ++i) {
                bool heard = false;
                const double t = listenToPs(
                    100000, l.cnrDb, std::uint64_t(i), 2 * l.goal,
                    [&](const std::string &name) { return heard = name == "MAYAK"; }, l.order);
                if (heard)
                    l.seconds.add(t);
                else
                    ++l.missed;
            }
        }
        // The noisy tunings on every core but one: each name the receiver gives counts, at
        // every read, and a wrong one once per tuning.
        for (std::size_t level = 0; level < std::size(noisyCnrDb); ++level) {
            const unsigned threads = std::max(1u, std::thread::hardware_concurrency() - 1);
            std::atomic<int> next{0}, wrongNames{0}, namedTunings{0};
            std::vector<std::thread> workers;
            for (unsigned w = 0; w < threads; ++w)
                workers.emplace_back([&] {
                    for (int i = next++; i < noisyTunings; i = next++) {
                        bool bad = false, heard = false;
                        listenToPs(100000, noisyCnrDb[level], std::uint64_t(1000 + i),
                                   noisyListenSeconds, [&](const std::string &name) {
                                       bad = bad || (!name.empty() && name != "MAYAK");
                                       heard = heard || name == "MAYAK";
                                       return heard;
                                   });
                        wrongNames += bad;
                        namedTunings += heard;
                    }
                });
            for (std::thread &w : workers)
                w.join();
            wrong[level] = wrongNames;
            named[level] = namedTunings;
        }
        state.SetIterationTime(1);
    }
    for (const TLevel &l : levels) {
        const double worst = l.missed ? 2 * l.goal : l.seconds.max();
        const bool backToBack = std::string(l.order) == "0";
        addFigure({"16",
                   backToBack
                       ? format("RDS name (PS) sent back to back, from the tuning, %d starts, "
                                "station at CNR %.0f dB",
                                starts, l.cnrDb)
                       : format("RDS name (PS) in a broadcaster's order (%s: four groups "
                                "of %zu), from the tuning, %d starts, station at CNR %.0f dB",
                                l.order, std::string(l.order).size(), starts, l.cnrDb),
                   format("median %.2f s, worst %.2f s of signal%s", l.seconds.percentile(50),
                          l.seconds.max(), l.missed ? format(", %d missed", l.missed).c_str() : ""),
                   backToBack ? format("%.2f s (four groups + 0.1 s)", l.goal)
                              : format("%.2f s (one cycle + 0.1 s)", l.goal),
                   worst / l.goal, format("worst <= %.2f s", l.goal), worst <= l.goal});
    }
    for (std::size_t level = 0; level < std::size(noisyCnrDb); ++level)
        addFigure({"16",
                   format("wrong RDS names shown in %d tunings to a station at CNR %.0f dB (each "
                          "listened to until named, %.0f s at most)",
                          noisyTunings, noisyCnrDb[level], noisyListenSeconds),
                   format("%d wrong, %d of %d named", wrong[level], named[level], noisyTunings),
                   "0 wrong names", double(wrong[level]), "0 wrong", wrong[level] == 0});
}

// ---- figure 17 ------------------------------------------------------------------------------

void bandScan(benchmark::State &state)
{
    double sweep = 0, names = 0;
    std::vector<TFoundStation> found;
    for (auto _ : state) {
        TPacedSource source(simBand(), 1);
        const TBandScanLimits limits;
        const double t0 = nowSeconds();
        const bool swept = sweepBand(source, 87000, 108000, limits, found);
        sweep = nowSeconds() - t0;
        const bool listened = swept && listenForNames(source, limits, 50, found);
        names = nowSeconds() - t0 - sweep;
        if (!listened) {
            state.SkipWithError("the source stopped");
            return;
        }
        state.SetIterationTime(sweep + names);
    }
    int named = 0;
    for (const TFoundStation &f : found)
        named += !f.name.empty();
    const bool all = found.size() == simStations.size() && named == 2;
    addFigure({"17",
               format("fast band scan, SDR, 87-108 MHz on a source paced as a stick, %zu stations",
                      simStations.size()),
               format("sweep %.3f s: %zu found%s", sweep, found.size(),
                      all ? "" : " (not the stations of the band)"),
               format("%.0f s", scanGoalSeconds), sweep / scanGoalSeconds,
               format("< %.0f s, every station", scanGoalSeconds), all && sweep < scanGoalSeconds});
    const TBandScanLimits limits;
    addFigure(
        {"17", "fast band scan with the RDS names (a listen at each station found)",
         format("%.3f s in all, of which names %.3f s: %d of 2 named", sweep + names, names, named),
         format("%.0f s + %.0f s for names", scanGoalSeconds, limits.namesSeconds),
         (sweep + names) / (scanGoalSeconds + limits.namesSeconds),
         format("< %.0f s, both named", scanGoalSeconds + limits.namesSeconds),
         named == 2 && sweep + names < scanGoalSeconds + limits.namesSeconds});
}

// ---- figure 18 ------------------------------------------------------------------------------

void underrunsUnderLoad(benchmark::State &state)
{
    unsigned dry = 0;
    double wall = 0;
    const unsigned loaders = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        TDeviceModel *device = nullptr;
        auto card = pacedCard(1, device);
        if (!card) {
            state.SkipWithError("the card did not start");
            return;
        }
        card->unmute();
        // Until the sound plays, then a retune (after which the device holds least), the load
        // and the minute of play.
        for (const std::uint32_t kHz : {95000u, 101700u}) {
            device->mark();
            card->setFrequency(kHz);
            double h = 0, p = 0;
            const double t0 = nowSeconds();
            while (!device->loud(h, p) && nowSeconds() - t0 < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (nowSeconds() < p + 0.5)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const unsigned before = device->dryRuns();
        std::atomic<bool> stop{false};
        std::vector<std::thread> load;
        for (unsigned i = 0; i < loaders; ++i)
            load.emplace_back([&stop] {
                volatile double x = 1;
                while (!stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
        const double w0 = nowSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(playSeconds));
        wall = nowSeconds() - w0;
        dry = device->dryRuns() - before;
        stop = true;
        for (std::thread &t : load)
            t.join();
        card.reset();
        state.SetIterationTime(wall);
    }
    addFigure({"18",
               format("underruns in %.0f s of play at real time, SDR card, %u busy threads on %u "
                      "cores",
                      playSeconds, loaders, std::thread::hardware_concurrency()),
               format("%u underruns (%.1f s of real time)", dry, wall), "0", double(dry), "0",
               dry == 0});
}

// ---- figure 20 ------------------------------------------------------------------------------

void clockDrift(benchmark::State &state)
{
    const double hours = 2;
    TDriftModelResult fast, slow;
    for (auto _ : state) {
        fast = modelDrift(100, hours * 3600);
        slow = modelDrift(-100, hours * 3600);
        state.SetIterationTime(1);
    }
    for (auto [ppm, r] : {std::pair{100.0, fast}, std::pair{-100.0, slow}}) {
        const unsigned faults = r.underruns + r.overruns;
        addFigure({"20",
                   format("sound card clock %+.0f ppm off the stick's, %.0f h of sound (simulated "
                          "time)",
                          ppm, hours),
                   format("%u underruns, %u overruns (fill %.1f-%.1f ms of 160 after the "
                          "first three minutes)",
                          r.underruns, r.overruns, r.minFillMs, r.maxFillMs),
                   "0", double(faults), "0", faults == 0});
        const double error = std::fabs(r.learntPpmAtMinute - ppm);
        addFigure({"20", format("the loop's measure of a %+.0f ppm clock after a minute", ppm),
                   format("%+.2f ppm (%.2f ppm off; %+.2f ppm after %.0f h)", r.learntPpmAtMinute,
                          error, r.learntPpmAtEnd, hours),
                   "1 ppm", error, "within 1 ppm", error <= 1});
    }
}

// ---- figure 21 ------------------------------------------------------------------------------

/// A stick that delivers a second of the band, then blocks every read until cancel.
class TStallingSource final : public TIqSource
{
public:
    TStallingSource() : band(simBand(), 40) { band.tune(101700000 - 256000, TFmReceiver::iqRate); }
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        band.tune(centreHz, sampleRate);
        return true;
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        std::unique_lock<std::mutex> hold(lock);
        if (delivered >= 2 * TFmReceiver::iqRate) {
            stalled = true;
            changed.notify_all();
            changed.wait(hold, [&] { return cancelled; });
            return 0;
        }
        const std::size_t count = std::min<std::size_t>(size / 2, readBytes / 2);
        band.generate(buffer, count);
        delivered += 2 * count;
        return 2 * count;
    }
    void cancel() override
    {
        std::lock_guard<std::mutex> hold(lock);
        cancelled = true;
        changed.notify_all();
    }
    TSourceReport problem() const override { return {}; }
    std::mutex lock;
    std::condition_variable changed;
    bool stalled = false, cancelled = false;

private:
    TSyntheticBand band;
    std::size_t delivered = 0;
};

/// A sound device whose writes block, from the second on, until cancel.
class TStuckDevice final : public TSoundOutput
{
public:
    void write(const std::int16_t *, std::size_t) override
    {
        std::unique_lock<std::mutex> hold(lock);
        if (writes++ == 0)
            return;
        stuck = true;
        changed.notify_all();
        changed.wait(hold, [&] { return cancelled; });
    }
    void cancel() override
    {
        std::lock_guard<std::mutex> hold(lock);
        cancelled = true;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    bool stuck = false, cancelled = false;

private:
    int writes = 0;
};

TStallingSource *stallingSource = nullptr;

std::unique_ptr<TIqSource> openStalling(const std::string &, TSourceReport &)
{
    auto source = std::make_unique<TStallingSource>();
    stallingSource = source.get();
    return source;
}

void stopTime(benchmark::State &state)
{
    TSamples stops;
    int stuck = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            unsetenv("RADIO");
            TRtlSdrCard card("rtlsdr", openStalling, anyArgument, true);
            auto device = std::make_unique<TStuckDevice>();
            TStuckDevice *held = device.get();
            card.useSound(std::move(device));
            if (card.detect() != 0) {
                state.SkipWithError("the card did not start");
                return;
            }
            card.unmute();
            card.setFrequency(101700);
            {
                std::unique_lock<std::mutex> hold(held->lock);
                held->changed.wait_for(hold, std::chrono::seconds(5), [&] { return held->stuck; });
            }
            {
                std::unique_lock<std::mutex> hold(stallingSource->lock);
                stallingSource->changed.wait_for(hold, std::chrono::seconds(5),
                                                 [&] { return stallingSource->stalled; });
                stuck += stallingSource->stalled && held->stuck;
            }
            const double t0 = nowSeconds();
            card.stop();
            stops.add(nowSeconds() - t0);
        }
        state.SetIterationTime(1);
    }
    const double worst = stops.max();
    addFigure({"21",
               format("SDR card's stop, sound device blocked in a write and stick stalled, %zu "
                      "stops (%d with both held)",
                      stops.size(), stuck),
               format("worst %.1f ms (median %.1f ms)", worst * 1000, stops.percentile(50) * 1000),
               "0.5 s", worst / 0.5, "< 0.5 s", worst < 0.5});
}

bool registerAll(const std::vector<std::string> &args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "unknown argument %s\n", args.front().c_str());
        return false;
    }
    using TBench = void (*)(benchmark::State &);
    const std::pair<const char *, TBench> benches[] = {
        {"sdr/signal processing CPU", dspCpu},
        {"sdr/stages CPU", stageCpu},
        {"sdr/tune to sound", tuneToSound},
        {"sdr/sound quality", soundQuality},
        {"sdr/RDS time to PS", timeToPs},
        {"sdr/fast band scan", bandScan},
        {"sdr/underruns under load", underrunsUnderLoad},
        {"sdr/clock drift", clockDrift},
        {"sdr/stop", stopTime},
    };
    for (auto [name, function] : benches)
        registerRun(name, function);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return benchMain(argc, argv, registerAll);
}
