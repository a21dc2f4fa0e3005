#include <cards/rtlsdr/sdrpipeline.h>

#include <cards/rtlsdr/bandscan.h>
#include <cards/rtlsdr/fmreceiver.h>
#include <sound/clockdrift.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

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

} // namespace

TSdrPipeline::TSdrPipeline(std::unique_ptr<TIqSource> aSource, std::unique_ptr<TSoundOutput> aSound,
                           double aDeemphasis, TClock aClock)
    : source(std::move(aSource)), sound(std::move(aSound)), deemphasis(aDeemphasis),
      clock(aClock ? std::move(aClock) : [] { return std::chrono::steady_clock::now(); }),
      newsFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

TSdrPipeline::~TSdrPipeline()
{
    stop();
    if (newsFd >= 0)
        ::close(newsFd);
}

void TSdrPipeline::start()
{
    reader = std::thread([this] { readLoop(); });
    if (sound)
        player = std::thread([this] { playLoop(); });
    receiver = std::thread([this] { receiveLoop(); });
}

void TSdrPipeline::stop()
{
    stopping = true;
    {
        std::lock_guard<std::mutex> hold(control);
    }
    controlChanged.notify_all();
    // Whatever the devices do, neither the source's read nor the sound's write holds the
    // threads once they are cancelled.
    source->cancel();
    {
        std::lock_guard<std::mutex> hold(soundLock);
        if (sound)
            sound->cancel();
    }
    if (reader.joinable())
        reader.join();
    if (receiver.joinable())
        receiver.join();
    if (player.joinable())
        player.join();
}

std::size_t TSdrPipeline::readSource(TIqSource &from, std::uint8_t *buffer, std::size_t size)
{
    reading = true;
    const std::size_t n = from.read(buffer, size);
    reading = false;
    if (n > 0)
        delivered();
    return n;
}

/// From the receiver's thread: a source that has delivered nothing for stallLimit while it is
/// read is cancelled and counts as lost.
void TSdrPipeline::watchSource()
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

bool TSdrPipeline::deviceStalled() const
{
    const std::int64_t since = writingSince;
    return since != 0 &&
           std::chrono::steady_clock::now().time_since_epoch().count() - since >
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(stalledAfter)
                   .count();
}

void TSdrPipeline::end()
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

void TSdrPipeline::readLoop()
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
                const bool stopped = !ok && scanStop && source->problem().ok();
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
    TSourceReport problem() const override { return source.problem(); }

private:
    TIqSource &source;
    const std::atomic<bool> &stop;
    TTell tell;
    TRead readFrom;
    void *worker;
};

} // namespace

void TSdrPipeline::tellScan(std::uint32_t kHz, const std::vector<TFoundStation> *found)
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

bool TSdrPipeline::runScan(std::uint32_t low, std::uint32_t high, std::vector<TFoundStation> &found)
{
    // What the scan is at: the middle of the capture while the band is measured (within the
    // band), the station while it is listened to (found then holds the names heard so far).
    struct TTold {
        TSdrPipeline *worker;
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

void TSdrPipeline::receiveLoop()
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

void TSdrPipeline::discardSound(bool retune)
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

void TSdrPipeline::playSound(std::vector<std::int16_t> &&frames)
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

void TSdrPipeline::playLoop()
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

void TSdrPipeline::tune(std::uint32_t kHz)
{
    {
        std::lock_guard<std::mutex> hold(control);
        wantedKHz = kHz;
        ++wantedEpoch;
    }
    controlChanged.notify_all();
    // At once, so that the device is kept playing until the new station's sound comes.
    discardSound(true);
}

bool TSdrPipeline::waitTuned()
{
    std::unique_lock<std::mutex> hold(published);
    const std::uint64_t epoch = wantedEpoch;
    measured.wait_for(hold, measurementWait, [&] { return gone || measuredEpoch == epoch; });
    return measuredEpoch == epoch && tuned && !gone;
}

TSdrPipeline::TMeasured TSdrPipeline::latest()
{
    std::lock_guard<std::mutex> hold(published);
    TMeasured out;
    out.current = measuredEpoch == wantedEpoch;
    out.tuned = tuned;
    out.stereo = isStereo;
    out.snrDb = snrDb;
    out.name = name;
    out.text = text;
    out.details = details;
    return out;
}

bool TSdrPipeline::takeNews()
{
    if (newsFd < 0)
        return false;
    std::uint64_t count = 0;
    return ::read(newsFd, &count, sizeof count) == ssize_t(sizeof count);
}

bool TSdrPipeline::startScan(std::uint32_t low, std::uint32_t high)
{
    std::lock_guard<std::mutex> hold(control);
    // The reader says it is gone before it takes this lock to end: asked again here, a reader
    // that ended since the card last looked is not asked. A scan the reader is still in (one
    // stopped that did not end in time) is not doubled.
    if (gone || scanWanted || scanBusy)
        return false;
    scanMin = low;
    scanMax = high;
    scanDone = false;
    scanOk = false;
    scanStop = false;
    scanState = TScanProgress{};
    scanWanted = true;
    scanNewsSeen = scanNews;
    controlChanged.notify_all();
    return true;
}

int TSdrPipeline::scanProgress(TScanProgress &progress)
{
    std::unique_lock<std::mutex> hold(control);
    controlChanged.wait_for(hold, scanNewsWait,
                            [&] { return scanDone || scanNews != scanNewsSeen; });
    scanNewsSeen = scanNews;
    progress = scanState;
    if (!scanDone)
        return 1;
    // The receiver goes back to its tuning; what it measured before is of no use now.
    ++wantedEpoch;
    return scanOk ? 0 : -1;
}

void TSdrPipeline::stopScan(TScanProgress &progress)
{
    scanStop = true;
    std::unique_lock<std::mutex> hold(control);
    controlChanged.wait_for(hold, scanStopWait, [&] { return scanDone; });
    progress = scanState;
    ++wantedEpoch;
}
