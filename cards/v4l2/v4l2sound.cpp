#include <cards/v4l2/v4l2sound.h>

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
/// Frames read at once: 20 ms at 96 kHz.
constexpr std::size_t readFrames = 1920;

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
    TStereo48k stereo(capture->rate(), capture->channels());
    std::vector<std::int16_t> in(readFrames * capture->channels()), out;
    while (!stopping) {
        const long got = capture->read(in.data(), readFrames, readWaitMs);
        if (got < 0) {
            problem = captureLost;
            break;
        }
        if (got == 0)
            continue;
        out.clear();
        stereo.convert(in.data(), std::size_t(got), out);
        if (muted)
            std::fill(out.begin(), out.end(), std::int16_t(0));
        output->write(out.data(), out.size() / 2);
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
