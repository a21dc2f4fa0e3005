#include <cards/v4l2/v4l2sound.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr unsigned outputRate = 48000;
/// A read waits this long at most, so that a stop is seen soon.
constexpr int readWaitMs = 50;

} // namespace

/// What the thread and the card share; the thread holds it too, so that a thread let go at
/// the end still has its devices.
struct TV4l2Sound::TShared {
    std::unique_ptr<TSoundCapture> capture;
    std::unique_ptr<TSoundOutput> output;
    std::atomic<bool> muted{true}, stopping{false};
    std::atomic<int> problem{none};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;

    void run();
};

void TV4l2Sound::TShared::run()
{
    TSoundRelay relay(*capture, *output);
    while (!stopping) {
        if (!relay.step(muted, readWaitMs)) {
            problem = captureLost;
            break;
        }
        if (output->failed()) {
            problem = outputLost;
            break;
        }
    }
    // The devices are closed on this thread, the only one that used them; the output under
    // the lock, so that the stop does not cancel it as it goes.
    capture.reset();
    {
        std::lock_guard<std::mutex> hold(lock);
        output.reset();
        done = true;
    }
    ended.notify_all();
}

TStereo48k::TStereo48k(unsigned aRate, unsigned aChannels)
    : step(double(aRate) / outputRate), channels(aChannels)
{
}

void TStereo48k::convert(const std::int16_t *frames, std::size_t count,
                         std::vector<std::int16_t> &out)
{
    if (count == 0 || channels == 0)
        return;
    // Frame k of the block is sample k + 1; sample 0 is the last frame of the block before.
    const unsigned right = channels > 1 ? 1 : 0;
    auto left = [&](std::size_t k) { return k == 0 ? lastLeft : frames[(k - 1) * channels]; };
    auto other = [&](std::size_t k) {
        return k == 0 ? lastRight : frames[(k - 1) * channels + right];
    };
    while (at < double(count)) {
        const auto k = std::size_t(at);
        const double t = at - double(k);
        out.push_back(std::int16_t(std::lround(left(k) + (left(k + 1) - left(k)) * t)));
        out.push_back(std::int16_t(std::lround(other(k) + (other(k + 1) - other(k)) * t)));
        at += step;
    }
    at -= double(count);
    lastLeft = frames[(count - 1) * channels];
    lastRight = frames[(count - 1) * channels + right];
}

std::size_t TStereo48k::silence(std::size_t count)
{
    if (count == 0 || channels == 0)
        return 0;
    std::size_t made = 0;
    if (at < double(count)) {
        // The outputs at at, at + step, ... below count, as convert steps through them.
        made = std::size_t(std::ceil((double(count) - at) / step));
        at += double(made) * step;
    }
    at -= double(count);
    lastLeft = lastRight = 0;
    return made;
}

TSoundRelay::TSoundRelay(TSoundCapture &aCapture, TSoundOutput &aOutput)
    : capture(aCapture), output(aOutput),
      follow(aOutput.buffered() >= 0 && aOutput.bufferFrames() > 0),
      underrunsSeen(aOutput.underruns()), overrunsSeen(aCapture.overruns()),
      stereo(aCapture.rate(), aCapture.channels()), control(double(aOutput.bufferFrames()) / 2),
      in(std::max<std::size_t>(std::size_t(aCapture.rate()) * readMs / 1000, 1) *
         aCapture.channels())
{
}

bool TSoundRelay::step(bool muted, int waitMs)
{
    const std::size_t frames = in.size() / std::max(capture.channels(), 1u);
    const long got = capture.read(in.data(), frames, waitMs);
    if (got < 0)
        return false;
    // The device recovered from an overrun and goes on: what it lost is lost, and its clock
    // is measured again from here (what was learnt of it kept).
    if (capture.overruns() != overrunsSeen) {
        overrunsSeen = capture.overruns();
        control.restart();
    }
    play(in.data(), std::size_t(std::min<long>(got, long(frames))), muted);
    return true;
}

void TSoundRelay::play(const std::int16_t *frames, std::size_t count, bool muted)
{
    // A device without a rate or channels gives nothing to play (the card says it is missing).
    if (count == 0 || capture.rate() == 0 || capture.channels() == 0)
        return;
    double ratio = 1;
    if (follow) {
        // A device that ran dry starts again at half its buffer: its clock is measured afresh.
        if (output.underruns() != underrunsSeen) {
            underrunsSeen = output.underruns();
            control.restart();
        }
        ratio = control.update(double(std::max(output.buffered(), 0L)), 0,
                               double(count) / capture.rate());
    }
    out.clear();
    if (muted) {
        // Silence needs no filter: only its length is worked out.
        std::size_t made = stereo.silence(count);
        if (follow)
            made = resampler.silence(made, ratio);
        out.assign(2 * made, 0);
    } else if (follow) {
        converted.clear();
        stereo.convert(frames, count, converted);
        resampler.process(converted.data(), converted.size() / 2, ratio, out);
    } else {
        stereo.convert(frames, count, out);
    }
    if (follow)
        control.wrote(out.size() / 2);
    output.write(out.data(), out.size() / 2);
}

std::unique_ptr<TV4l2Sound> TV4l2Sound::start(TCaptureSystem &system, const std::string &nodePath,
                                              const TV4l2AudioChoice &choice,
                                              const TOutputOpener &openOutput)
{
    std::string captureName;
    switch (choice.mode) {
    case TV4l2AudioChoice::off:
        return nullptr;
    case TV4l2AudioChoice::named:
        captureName = choice.name;
        break;
    case TV4l2AudioChoice::automatic:
        captureName = system.captureFor(nodePath);
        if (captureName.empty())
            return nullptr;
        break;
    }
    std::unique_ptr<TSoundCapture> capture = system.open(captureName);
    std::unique_ptr<TSoundOutput> output = capture ? openOutput() : nullptr;
    return std::make_unique<TV4l2Sound>(captureName, std::move(capture), std::move(output));
}

TV4l2Sound::TV4l2Sound(std::string aCaptureName, std::unique_ptr<TSoundCapture> capture,
                       std::unique_ptr<TSoundOutput> output)
    : name(std::move(aCaptureName)), shared(std::make_shared<TShared>())
{
    if (!capture || capture->rate() == 0 || capture->channels() == 0) {
        shared->problem = captureMissing;
        shared->done = true;
        return;
    }
    if (!output) {
        shared->problem = outputMissing;
        shared->done = true;
        return;
    }
    shared->capture = std::move(capture);
    shared->output = std::move(output);
    shared->thread = std::thread([keep = shared] { keep->run(); });
}

TV4l2Sound::~TV4l2Sound()
{
    stop();
}

void TV4l2Sound::setMuted(bool muted)
{
    shared->muted = muted;
}

TV4l2Sound::Problem TV4l2Sound::problem() const
{
    return Problem(shared->problem.load());
}

void TV4l2Sound::stop(std::chrono::milliseconds bound)
{
    shared->stopping = true;
    if (!shared->thread.joinable())
        return;
    bool done;
    {
        std::unique_lock<std::mutex> hold(shared->lock);
        // A write waiting for room in a device that plays no more returns at once.
        if (shared->output)
            shared->output->cancel();
        done = shared->ended.wait_for(hold, bound, [this] { return shared->done; });
    }
    if (done)
        shared->thread.join();
    else
        shared->thread.detach();
}
