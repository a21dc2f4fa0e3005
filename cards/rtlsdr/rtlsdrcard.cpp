#include <cards/rtlsdr/rtlsdrcard.h>

#include <cards/rtlsdr/bandscan.h>
#include <cards/rtlsdr/clockdrift.h>
#include <cards/rtlsdr/fmreceiver.h>
#include <cards/rtlsdr/tcpsource.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace
{

constexpr std::size_t readBytes = 16384; ///< 8 ms at 1.024 MS/s
/// The reader keeps this many reads for the receiver; beyond, the oldest go (the receiver
/// fell behind, as a stick's own buffers would overflow).
constexpr std::size_t queuedReads = 64;
/// Sound waiting for the device: at most a quarter of a second. When there is more, the
/// receiver waits a moment for the device to take some (a source faster than the device, as
/// a stick whose clock runs ahead of the sound card's); the oldest is dropped when it does not,
/// and at once while the device is stalled (one write has taken longer than its buffer holds).
constexpr std::size_t queuedFrames = TFmReceiver::audioRate / 4;
constexpr auto queueWait = std::chrono::milliseconds(50);
/// At a retune the device goes on playing: once the new station's sound comes, the old one's
/// that is not yet played is taken back but for this much (enough for the next read of the
/// stick to arrive), and the new sound follows it, heard after the pipeline's own delay rather
/// than after a buffer refilled to its middle. The control loop brings the fill back up.
constexpr std::size_t retuneFillFrames = TFmReceiver::audioRate * 24 / 1000;
/// Until then, and for a while after the retune (a read of the old tuning may still come
/// between), the fill is looked at this often and kept from running dry.
constexpr auto retuneLook = std::chrono::milliseconds(4);
constexpr auto retunePadding = std::chrono::milliseconds(300);
constexpr auto stalledAfter = std::chrono::milliseconds(200);
/// The longest the station test waits for the first measurement of a new tuning.
constexpr auto measurementWait = std::chrono::milliseconds(400);
/// The longest scanProgress waits for news, so that the dialog serves its input in between.
constexpr auto scanNewsWait = std::chrono::milliseconds(20);
/// The longest stopScan waits for the reader to leave the scan: one read of a stick, and the
/// slowest tuning, with room to spare; a source that delivers nothing is not waited for longer.
constexpr auto scanStopWait = std::chrono::seconds(1);
/// A source that delivers nothing for this long while it is read is lost (a stick that stalls
/// without an error, an rtl_tcp server that greets and then says nothing); the receiver's
/// thread looks this often.
constexpr auto stallLimit = std::chrono::seconds(2);
constexpr auto stallCheck = std::chrono::milliseconds(100);
/// Signal strength: 0 at the floor, 100 from this far over it.
constexpr double fullStrengthDb = 40;

} // namespace

/// The three threads and what they share: the reader takes the stick's samples, the receiver
/// demodulates them, the player hands the sound to the device (which may block it while the
/// device's buffer is full, or longer). The card's thread only sets the wanted state and reads
/// the published one.
struct TRtlSdrCard::TWorker {
    std::unique_ptr<TIqSource> source;
    std::unique_ptr<TSoundOutput> sound;
    std::mutex soundLock; ///< held while sound is reset, so that the stop can cancel it
    double deemphasis = 50;
    TRtlSdrCard::TClock clock;

    // The reader's deliveries, for the receiver's watch on a source that stalls.
    std::atomic<bool> reading{false};
    std::atomic<std::int64_t> lastDelivery{0}; ///< clock ticks of the last bytes read
    std::int64_t ticks() const { return clock().time_since_epoch().count(); }
    void delivered() { lastDelivery = ticks(); }
    /// Reads from the source as the watch sees it.
    std::size_t readSource(TIqSource &from, std::uint8_t *buffer, std::size_t size)
    {
        reading = true;
        const std::size_t n = from.read(buffer, size);
        reading = false;
        if (n > 0)
            delivered();
        return n;
    }
    /// From the receiver's thread: a source that has delivered nothing for stallLimit while
    /// it is read is cancelled and counts as lost.
    void watchSource()
    {
        if (!reading || gone || stopping)
            return;
        const std::int64_t limit =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(stallLimit).count();
        if (ticks() - lastDelivery >= limit) {
            stalled = true;
            source->cancel();
        }
    }
    std::atomic<bool> stalled{false};

    std::atomic<bool> stopping{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> muted{true};
    std::atomic<bool> soundGone{false};

    // Wanted by the card, taken by the reader.
    std::mutex control;
    std::condition_variable controlChanged;
    std::uint32_t wantedKHz = 0;
    std::atomic<std::uint64_t> wantedEpoch{0};
    bool scanWanted = false, scanDone = false, scanOk = false;
    bool scanBusy = false; ///< the reader is in a scan
    std::atomic<bool> scanStop{false};
    std::uint32_t scanMin = 0, scanMax = 0;
    /// The scan's progress as the reader last told it, and how often it told it.
    TScanProgress scanState;
    std::uint64_t scanNews = 0;

    // From the reader to the receiver.
    struct TChunk {
        std::uint64_t epoch;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<TChunk> queue;
    bool queueEnded = false;

    // Published by the receiver.
    std::mutex published;
    std::condition_variable measured;
    std::uint64_t measuredEpoch = 0;
    bool tuned = false, isStereo = false;
    double snrDb = 0;
    std::string name, text;
    TRdsDetails details; ///< the RDS details decoded (PI, PTY, flags, clock)
    /// Readable once the name or the text published has changed, until the card's takeNews empties
    /// it.
    int newsFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~TWorker()
    {
        if (newsFd >= 0)
            ::close(newsFd);
    }

    // From the receiver to the player.
    std::mutex playLock;
    std::condition_variable playChanged;
    std::deque<std::vector<std::int16_t>> playQueue;
    std::size_t playFrames = 0;
    bool playDiscard = false, playEnded = false;
    bool playRetune = false; ///< the discard is a retune's: the device may keep playing
    /// When the write under way began (steady clock ticks), 0 while none is.
    std::atomic<std::int64_t> writingSince{0};
    bool deviceStalled() const
    {
        const std::int64_t since = writingSince;
        return since != 0 &&
               std::chrono::steady_clock::now().time_since_epoch().count() - since >
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(stalledAfter)
                       .count();
    }

    std::thread reader, receiver, player;

    void readLoop();
    void receiveLoop();
    void playLoop();
    /// From the receiver, and at a retune: the sound of a new tuning follows, what waits is of
    /// the old one.
    void discardSound(bool retune = false);
    void playSound(std::vector<std::int16_t> &&frames);
    /// The sweep and the listen for names; false when the source stopped delivering.
    bool runScan(std::uint32_t low, std::uint32_t high, std::vector<TFoundStation> &found);
    void tellScan(std::uint32_t kHz, const std::vector<TFoundStation> *found);
    void end()
    {
        {
            std::lock_guard<std::mutex> hold(queueLock);
            queueEnded = true;
        }
        queueChanged.notify_all();
        {
            std::lock_guard<std::mutex> hold(published);
        }
        measured.notify_all();
        std::lock_guard<std::mutex> hold(control);
        scanDone = true;
        controlChanged.notify_all();
    }
};

void TRtlSdrCard::TWorker::readLoop()
{
    std::uint64_t tunedEpoch = 0;
    std::size_t toDrop = 0;
    std::vector<std::uint8_t> buffer(readBytes);
    delivered();
    while (!stopping) {
        {
            std::unique_lock<std::mutex> hold(control);
            if (stopping)
                break;
            if (scanWanted) {
                scanWanted = false;
                scanBusy = true;
                const std::uint32_t low = scanMin, high = scanMax;
                hold.unlock();
                std::vector<TFoundStation> found;
                const bool ok = runScan(low, high, found);
                // A scan stopped by the card ends as a failed read would; the source is fine.
                const bool stopped = !ok && scanStop && source->problem() == TSourceProblem::none;
                hold.lock();
                scanState.found = std::move(found);
                ++scanNews;
                scanOk = ok || stopped;
                scanDone = true;
                scanBusy = false;
                controlChanged.notify_all();
                if (!scanOk)
                    break;
                // Back to the tuning the receiver had.
                tunedEpoch = 0;
                continue;
            }
            // Before the first tuning the samples are read and dropped, so that no source
            // (an rtl_tcp server above all) queues up a backlog of them meanwhile.
            if (wantedKHz != 0 && wantedEpoch != tunedEpoch) {
                tunedEpoch = wantedEpoch;
                const std::uint32_t hz = wantedKHz * 1000 - TFmReceiver::stationOffsetHz;
                hold.unlock();
                source->tune(hz, TFmReceiver::iqRate);
                toDrop = settlingBytes(TFmReceiver::iqRate);
            }
        }
        const std::size_t n = readSource(*source, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (tunedEpoch == 0)
            continue;
        const std::size_t dropped = std::min(n, toDrop);
        toDrop -= dropped;
        if (dropped == n)
            continue;
        TChunk chunk{tunedEpoch, std::vector<std::uint8_t>(buffer.begin() + std::ptrdiff_t(dropped),
                                                           buffer.begin() + std::ptrdiff_t(n))};
        {
            std::lock_guard<std::mutex> hold(queueLock);
            queue.push_back(std::move(chunk));
            while (queue.size() > queuedReads)
                queue.pop_front();
        }
        queueChanged.notify_one();
    }
    if (!stopping)
        gone = true;
    end();
}

namespace
{

/// The source as the scan sees it: each tuning of the sweep or of the listen for names is
/// told as the scan's progress, and once the card stops the scan, the source stops delivering
/// (without being cancelled for good, so reception goes on afterwards).
class TScanSource final : public TIqSource
{
public:
    using TTell = void (*)(void *worker, std::uint32_t centreHz);
    using TRead = std::size_t (*)(void *worker, TIqSource &source, std::uint8_t *buffer,
                                  std::size_t size);
    TScanSource(TIqSource &aSource, const std::atomic<bool> &aStop, TTell aTell, TRead aRead,
                void *aWorker)
        : source(aSource), stop(aStop), tell(aTell), readFrom(aRead), worker(aWorker)
    {
    }
    bool tune(std::uint32_t centreHz, std::uint32_t sampleRate) override
    {
        if (stop)
            return false;
        tell(worker, centreHz);
        return source.tune(centreHz, sampleRate);
    }
    std::size_t read(std::uint8_t *buffer, std::size_t size) override
    {
        return stop ? 0 : readFrom(worker, source, buffer, size);
    }
    void cancel() override { source.cancel(); }
    TSourceProblem problem() const override { return source.problem(); }

private:
    TIqSource &source;
    const std::atomic<bool> &stop;
    TTell tell;
    TRead readFrom;
    void *worker;
};

} // namespace

void TRtlSdrCard::TWorker::tellScan(std::uint32_t kHz, const std::vector<TFoundStation> *found)
{
    {
        std::lock_guard<std::mutex> hold(control);
        scanState.kHz = kHz;
        if (found) {
            scanState.naming = true;
            scanState.found = *found;
        }
        ++scanNews;
    }
    controlChanged.notify_all();
}

bool TRtlSdrCard::TWorker::runScan(std::uint32_t low, std::uint32_t high,
                                   std::vector<TFoundStation> &found)
{
    // What the scan is at: the middle of the capture while the band is measured (within the
    // band), the station while it is listened to (found then holds the names heard so far).
    struct TTold {
        TWorker *worker;
        std::uint32_t low, high;
        const std::vector<TFoundStation> *naming = nullptr;
    } told{this, low, high};
    TScanSource watched(
        *source, scanStop,
        [](void *at, std::uint32_t centreHz) {
            auto &t = *static_cast<TTold *>(at);
            if (t.naming)
                t.worker->tellScan((centreHz + TFmReceiver::stationOffsetHz) / 1000, t.naming);
            else
                t.worker->tellScan(std::clamp(centreHz / 1000, t.low, t.high), nullptr);
        },
        [](void *at, TIqSource &from, std::uint8_t *buffer, std::size_t size) {
            return static_cast<TTold *>(at)->worker->readSource(from, buffer, size);
        },
        &told);
    const TBandScanLimits limits;
    if (!sweepBand(watched, low, high, limits, found))
        return false;
    told.naming = &found;
    if (!found.empty())
        tellScan(found.front().kHz, &found);
    return listenForNames(watched, limits, deemphasis, found);
}

void TRtlSdrCard::TWorker::receiveLoop()
{
    TFmReceiver rx(deemphasis);
    std::uint64_t epoch = 0;
    unsigned published_measurements = 0;
    std::vector<std::int16_t> audio;
    while (true) {
        TChunk chunk;
        {
            std::unique_lock<std::mutex> hold(queueLock);
            while (!queueEnded && queue.empty())
                if (!queueChanged.wait_for(hold, stallCheck,
                                           [&] { return queueEnded || !queue.empty(); }))
                    watchSource();
            if (queue.empty())
                break;
            chunk = std::move(queue.front());
            queue.pop_front();
        }
        // Reads of a tuning that has been left are not worth demodulating.
        if (chunk.epoch != wantedEpoch)
            continue;
        if (chunk.epoch != epoch) {
            epoch = chunk.epoch;
            rx.reset();
            published_measurements = 0;
            discardSound(true);
        }
        // With the sound off (muted, or no device to play it) the receiver makes none, and
        // the device is left empty rather than fed silence.
        const bool soundWanted = !muted && player.joinable() && !soundGone;
        if (soundWanted != rx.soundWanted()) {
            rx.setSound(soundWanted);
            if (!soundWanted)
                discardSound();
        }
        audio.clear();
        rx.process(chunk.bytes.data(), chunk.bytes.size(), audio);
        if (rx.measurements() != published_measurements) {
            published_measurements = rx.measurements();
            {
                std::lock_guard<std::mutex> hold(published);
                measuredEpoch = epoch;
                tuned = rx.tuned();
                isStereo = rx.tuned() && rx.stereo();
                snrDb = rx.measurement().snrDb;
                std::string heard = rx.tuned() ? rx.rdsName() : std::string();
                std::string told =
                    rx.tuned() ? rx.rdsDemodulator().decoder().radioText() : std::string();
                if ((heard != name || told != text) && newsFd >= 0) {
                    const std::uint64_t one = 1;
                    [[maybe_unused]] const ssize_t written = ::write(newsFd, &one, sizeof one);
                }
                name = std::move(heard);
                text = std::move(told);
                const TRdsDecoder &decoded = rx.rdsDemodulator().decoder();
                details = {};
                if (rx.tuned()) {
                    details.pi = decoded.pi();
                    details.pty = decoded.pty();
                    details.tp = decoded.tp();
                    details.ta = decoded.ta();
                    details.clock = decoded.clock();
                }
            }
            measured.notify_all();
        }
        if (player.joinable() && !soundGone && !audio.empty()) {
            if (muted)
                std::fill(audio.begin(), audio.end(), std::int16_t(0));
            playSound(std::move(audio));
            audio = {};
        }
    }
    // The sound ends with the reception.
    {
        std::lock_guard<std::mutex> hold(playLock);
        playEnded = true;
    }
    playChanged.notify_all();
}

void TRtlSdrCard::TWorker::discardSound(bool retune)
{
    {
        std::lock_guard<std::mutex> hold(playLock);
        playQueue.clear();
        playFrames = 0;
        // A mute after a retune still empties the device.
        playRetune = retune && (!playDiscard || playRetune);
        playDiscard = true;
    }
    playChanged.notify_all();
}

void TRtlSdrCard::TWorker::playSound(std::vector<std::int16_t> &&frames)
{
    {
        std::unique_lock<std::mutex> hold(playLock);
        const std::size_t count = frames.size() / 2;
        if (playFrames + count > queuedFrames && !deviceStalled())
            playChanged.wait_for(hold, queueWait, [&] {
                return playFrames + count <= queuedFrames || playEnded || deviceStalled();
            });
        playFrames += count;
        playQueue.push_back(std::move(frames));
        while (playFrames > queuedFrames) {
            playFrames -= playQueue.front().size() / 2;
            playQueue.pop_front();
        }
    }
    playChanged.notify_all();
}

void TRtlSdrCard::TWorker::playLoop()
{
    std::vector<std::int16_t> frames, resampled, silence;
    // A device that tells its fill has its clock followed: the sound is resampled to keep its
    // buffer at the middle. A file takes the sound as it comes.
    const bool follow = sound->buffered() >= 0 && sound->bufferFrames() > 0;
    TDriftResampler resampler;
    TDriftControl drift(double(sound->bufferFrames()) / 2);
    bool rewindDue = false; // a retune's: at the new station's first sound
    std::chrono::steady_clock::time_point padUntil;
    while (true) {
        bool discard, retune = false;
        std::size_t waiting = 0;
        {
            std::unique_lock<std::mutex> hold(playLock);
            const auto due = [&] { return playEnded || playDiscard || !playQueue.empty(); };
            // Between a retune and the new station's first sound the device plays on what it
            // holds; it is kept from running dry with silence, taken back with the rest.
            while (std::chrono::steady_clock::now() < padUntil && !due() &&
                   !playChanged.wait_for(hold, retuneLook, due)) {
                hold.unlock();
                const long fill = sound->buffered();
                if (fill >= 0 && fill < long(retuneFillFrames)) {
                    silence.assign(2 * (retuneFillFrames - std::size_t(fill)), 0);
                    sound->write(silence.data(), silence.size() / 2);
                }
                hold.lock();
            }
            playChanged.wait(hold, due);
            if (playEnded)
                break;
            discard = playDiscard;
            retune = playRetune;
            playDiscard = playRetune = false;
            frames.clear();
            if (!discard && !playQueue.empty()) {
                frames = std::move(playQueue.front());
                playQueue.pop_front();
                playFrames -= frames.size() / 2;
                waiting = playFrames;
            }
        }
        playChanged.notify_all(); // room for the receiver

        if (discard) {
            rewindDue = retune && follow && sound->canRewind();
            if (rewindDue)
                padUntil = std::chrono::steady_clock::now() + retunePadding;
            else
                padUntil = {};
            if (!rewindDue) {
                sound->discard();
                resampler.reset();
                drift.restart();
            }
        }
        if (frames.empty())
            continue;
        if (rewindDue) {
            rewindDue = false;
            // A device that cannot take its sound back is emptied, as a file is.
            if (sound->rewind(retuneFillFrames) == 0 && sound->buffered() > long(retuneFillFrames))
                sound->discard();
            resampler.reset();
            drift.restart();
        }
        const std::int16_t *out = frames.data();
        std::size_t count = frames.size() / 2;
        if (follow) {
            const long fill = sound->buffered();
            const double ratio = drift.update(double(std::max(fill, 0L)), double(waiting),
                                              double(count) / TFmReceiver::audioRate);
            resampled.clear();
            resampler.process(frames.data(), count, ratio, resampled);
            out = resampled.data();
            count = resampled.size() / 2;
            drift.wrote(count);
        }
        writingSince = std::chrono::steady_clock::now().time_since_epoch().count();
        sound->write(out, count);
        writingSince = 0;
        // A device that went away takes no more sound; reception goes on without it.
        if (sound->failed()) {
            soundGone = true;
            break;
        }
    }
    // The device is closed on this thread, the only one that writes to it.
    std::lock_guard<std::mutex> hold(soundLock);
    sound.reset();
}

TRtlSdrCard::TRtlSdrCard(const char *aKey, TOpener aOpener, TChecker aChecker, bool aProbed)
    : key(aKey), opener(aOpener), checker(aChecker), probed(aProbed)
{
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = 0;
}

TRtlSdrCard::~TRtlSdrCard()
{
    stop();
}

void TRtlSdrCard::stop()
{
    if (!worker)
        return;
    worker->stopping = true;
    {
        std::lock_guard<std::mutex> hold(worker->control);
    }
    worker->controlChanged.notify_all();
    // Whatever the devices do, neither the source's read nor the sound's write holds the
    // threads once they are cancelled.
    worker->source->cancel();
    {
        std::lock_guard<std::mutex> hold(worker->soundLock);
        if (worker->sound)
            worker->sound->cancel();
    }
    worker->reader.join();
    worker->receiver.join();
    if (worker->player.joinable())
        worker->player.join();
    wasLost = worker->gone;
    wasStalled = worker->stalled;
    wasSoundLost = worker->soundGone;
    worker.reset();
}

void TRtlSdrCard::mute()
{
    if (worker)
        worker->muted = true;
}

void TRtlSdrCard::unmute()
{
    if (worker)
        worker->muted = false;
}

int TRtlSdrCard::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    curFreq = kHz;
    if (worker) {
        {
            std::lock_guard<std::mutex> hold(worker->control);
            worker->wantedKHz = kHz;
            ++worker->wantedEpoch;
        }
        worker->controlChanged.notify_all();
        // At once, so that the device is kept playing until the new station's sound comes.
        worker->discardSound(true);
    }
    return 0;
}

int TRtlSdrCard::isTuned()
{
    if (!worker || curFreq == 0)
        return 0;
    std::unique_lock<std::mutex> hold(worker->published);
    const std::uint64_t epoch = worker->wantedEpoch;
    worker->measured.wait_for(hold, measurementWait,
                              [&] { return worker->gone || worker->measuredEpoch == epoch; });
    return worker->measuredEpoch == epoch && worker->tuned && !worker->gone ? 1 : 0;
}

std::uint32_t TRtlSdrCard::frequency()
{
    return curFreq;
}

int TRtlSdrCard::detect()
{
    switch (argumentFromEnvironment(key, checker, radioArgument)) {
    case radioNotSet:
        if (!probed)
            return 1;
        break;
    case radioOther:
        return 1;
    case radioRefused:
        argumentRefused = true;
        return 1;
    case radioNamed:
        break;
    }

    TSourceProblem problem = TSourceProblem::none;
    std::unique_ptr<TIqSource> source = opener(radioArgument, problem);
    if (!source) {
        openProblem = problem;
        return 1;
    }
    adjustRefused = !source->adjust(stickTuning);
    worker = std::make_unique<TWorker>();
    worker->source = std::move(source);
    worker->clock = clock ? clock : [] { return std::chrono::steady_clock::now(); };
    // The entry point has refused any other value before the card was asked.
    deemphasisFromEnvironment(worker->deemphasis);
    if (presetSound) {
        worker->sound = std::move(presetSound);
    } else {
        const char *audio = std::getenv("FMTUNER_AUDIO");
        worker->sound = openSoundOutput(audio ? audio : "");
        noSound = !worker->sound;
    }
    worker->reader = std::thread([w = worker.get()] { w->readLoop(); });
    if (worker->sound)
        worker->player = std::thread([w = worker.get()] { w->playLoop(); });
    worker->receiver = std::thread([w = worker.get()] { w->receiveLoop(); });
    return 0;
}

int TRtlSdrCard::signalStrength()
{
    if (!worker || curFreq == 0 || worker->gone)
        return 0;
    std::lock_guard<std::mutex> hold(worker->published);
    if (worker->measuredEpoch != worker->wantedEpoch)
        return 0;
    return int(std::clamp(worker->snrDb / fullStrengthDb * 100, 0.0, 100.0));
}

int TRtlSdrCard::stereo()
{
    if (!worker || worker->gone)
        return 0;
    std::lock_guard<std::mutex> hold(worker->published);
    return worker->measuredEpoch == worker->wantedEpoch && worker->isStereo ? 1 : 0;
}

std::string TRtlSdrCard::rdsName()
{
    if (!worker || worker->gone)
        return {};
    std::lock_guard<std::mutex> hold(worker->published);
    return worker->measuredEpoch == worker->wantedEpoch ? worker->name : std::string();
}

std::string TRtlSdrCard::rdsText()
{
    if (!worker || worker->gone)
        return {};
    std::lock_guard<std::mutex> hold(worker->published);
    return worker->measuredEpoch == worker->wantedEpoch ? worker->text : std::string();
}

TRdsDetails TRtlSdrCard::rdsDetails()
{
    TRdsDetails out;
    if (worker && !worker->gone) {
        std::lock_guard<std::mutex> hold(worker->published);
        if (worker->measuredEpoch == worker->wantedEpoch && curFreq != 0) {
            out = worker->details;
            out.hasSignalDb = true;
            out.signalDb = worker->snrDb;
        }
    }
    out.stick = true;
    out.autoGain = stickTuning.autoGain;
    out.gainTenthsDb = stickTuning.gainTenthsDb;
    out.ppm = stickTuning.ppm;
    out.tuningRefused = adjustRefused;
    return out;
}

int TRtlSdrCard::newsDescriptor()
{
    return worker && !worker->gone ? worker->newsFd : -1;
}

int TRtlSdrCard::takeNews()
{
    if (!worker || worker->newsFd < 0)
        return 0;
    std::uint64_t count = 0;
    return ::read(worker->newsFd, &count, sizeof count) == ssize_t(sizeof count) ? 1 : 0;
}

int TRtlSdrCard::tunesAtStart()
{
    return 1;
}

int TRtlSdrCard::startScan()
{
    if (!worker || worker->gone)
        return -1;
    std::lock_guard<std::mutex> hold(worker->control);
    // The reader says it is gone before it takes this lock to end: asked again here, a reader
    // that ended since the test above is not asked. A scan the reader is still in (one stopped
    // that did not end in time) is not doubled.
    if (worker->gone || worker->scanWanted || worker->scanBusy)
        return -1;
    worker->scanMin = minFreq;
    worker->scanMax = maxFreq;
    worker->scanDone = false;
    worker->scanOk = false;
    worker->scanStop = false;
    worker->scanState = TScanProgress{};
    worker->scanWanted = true;
    scanNewsSeen = worker->scanNews;
    scanning = true;
    worker->controlChanged.notify_all();
    return 0;
}

int TRtlSdrCard::scanProgress(TScanProgress &progress)
{
    if (!worker || !scanning)
        return -1;
    std::unique_lock<std::mutex> hold(worker->control);
    worker->controlChanged.wait_for(
        hold, scanNewsWait, [&] { return worker->scanDone || worker->scanNews != scanNewsSeen; });
    scanNewsSeen = worker->scanNews;
    progress = worker->scanState;
    if (!worker->scanDone)
        return 1;
    scanning = false;
    // The receiver goes back to its tuning; what it measured before is of no use now.
    ++worker->wantedEpoch;
    return worker->scanOk ? 0 : -1;
}

void TRtlSdrCard::stopScan(TScanProgress &progress)
{
    if (!worker || !scanning)
        return;
    scanning = false;
    worker->scanStop = true;
    std::unique_lock<std::mutex> hold(worker->control);
    worker->controlChanged.wait_for(hold, scanStopWait, [&] { return worker->scanDone; });
    progress = worker->scanState;
    ++worker->wantedEpoch;
}

int TRtlSdrCard::receivesRds()
{
    return worker && !worker->gone ? 1 : 0;
}

std::string TRtlSdrCard::description()
{
    const bool network = std::strcmp(key, "rtltcp") == 0;
    std::string text = network ? "rtl_tcp " + serverAddress(radioArgument)
                               : "RTL-SDR " + (radioArgument.empty() ? "0" : radioArgument);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return text;
}

int TRtlSdrCard::soundFailed()
{
    return soundMissing() || soundLost() ? 1 : 0;
}

bool TRtlSdrCard::lost() const
{
    return worker ? bool(worker->gone) : wasLost;
}

TSourceProblem TRtlSdrCard::lostProblem() const
{
    return (worker ? bool(worker->stalled) : wasStalled) ? TSourceProblem::stalled
                                                         : TSourceProblem::lost;
}

bool TRtlSdrCard::soundLost() const
{
    return worker ? bool(worker->soundGone) : wasSoundLost;
}

void TRtlSdrCard::useSound(std::unique_ptr<TSoundOutput> output)
{
    presetSound = std::move(output);
}

void TRtlSdrCard::useClock(TClock aClock)
{
    clock = std::move(aClock);
}
