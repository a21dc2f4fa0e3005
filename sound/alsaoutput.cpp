// Sound through ALSA, and the choice between it and a WAV file.

#include <sound/soundoutput.h>
#include <sound/wavoutput.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

constexpr unsigned rate = 48000;
constexpr unsigned channels = 2;
/// The device's buffer. Playing starts once half of it is there (80 ms, enough to ride out a
/// busy moment of the machine), and the sound thread keeps it at that middle, with as much room
/// for a late read of the stick as for an early one.
constexpr unsigned latencyUs = 160000;
/// A wait for room in the device's buffer looks again this often, so that a device which
/// stops waking its descriptors still finds the write going on once it takes sound again.
constexpr int pollMs = 200;
constexpr const char *filePrefix = "file:";

/// The PCM is opened non-blocking and written when poll says there is room; an eventfd beside
/// its descriptors lets another thread end a wait at once, however long the device takes.
class TAlsaOutput final : public TSoundOutput
{
public:
    TAlsaOutput(snd_pcm_t *aPcm, int aWake, std::size_t aBufferFrames)
        : pcm(aPcm), wake(aWake), frames(aBufferFrames)
    {
    }
    ~TAlsaOutput() override
    {
        snd_pcm_close(pcm);
        close(wake);
    }

    void write(const std::int16_t *data, std::size_t count) override
    {
        while (count > 0 && !broken && !cancelled) {
            const snd_pcm_sframes_t done = snd_pcm_writei(pcm, data, count);
            if (done >= 0) {
                data += std::size_t(done) * channels;
                count -= std::size_t(done);
                continue;
            }
            if (done == -EAGAIN) {
                waitForRoom();
                continue;
            }
            if (done == -EPIPE || done == -ESTRPIPE)
                ++lost;
            int recovered;
            // A suspended device says EAGAIN until it is resumed.
            while ((recovered = snd_pcm_recover(pcm, int(done), 1)) == -EAGAIN && !cancelled)
                waitForRoom();
            if (recovered < 0 && !cancelled)
                broken = true;
        }
    }
    void discard() override
    {
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
    }
    bool canRewind() const override { return true; }
    std::size_t rewind(std::size_t keepFrames) override
    {
        // Only a playing device is worth it: a prepared one has not started and is emptied.
        if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING)
            return 0;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay <= snd_pcm_sframes_t(keepFrames))
            return 0;
        // What the device (or the sound server behind it) has already taken to play is not
        // rewindable; the rest is, as far as snd_pcm_rewindable tells.
        const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(pcm);
        const snd_pcm_sframes_t wanted =
            std::min(rewindable, delay - snd_pcm_sframes_t(keepFrames));
        if (wanted <= 0)
            return 0;
        const snd_pcm_sframes_t done = snd_pcm_rewind(pcm, snd_pcm_uframes_t(wanted));
        return done > 0 ? std::size_t(done) : 0;
    }
    void cancel() override
    {
        cancelled = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }
    long buffered() override
    {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0)
            return 0;
        return long(std::max<snd_pcm_sframes_t>(delay, 0));
    }
    std::size_t bufferFrames() const override { return frames; }
    unsigned underruns() const override { return lost; }
    bool failed() const override { return broken; }

private:
    snd_pcm_t *pcm;
    int wake;
    std::size_t frames;
    unsigned lost = 0;
    bool broken = false;
    std::atomic<bool> cancelled{false};

    /// Until the device has room, cancel is called, or pollMs have passed.
    void waitForRoom()
    {
        const int count = snd_pcm_poll_descriptors_count(pcm);
        if (count <= 0 || count > 15) {
            pollfd p{wake, POLLIN, 0};
            poll(&p, 1, pollMs);
            return;
        }
        pollfd p[16];
        p[0] = {wake, POLLIN, 0};
        snd_pcm_poll_descriptors(pcm, p + 1, unsigned(count));
        // Whatever woke it, the write is tried again (or ends, when cancelled).
        poll(p, nfds_t(count + 1), pollMs);
    }
};

/// ALSA reports what it cannot open on standard error by default; the tuner says it itself.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

/// Starts playing at half the buffer (snd_pcm_set_params starts only at a full one).
bool startEarly(snd_pcm_t *pcm, std::size_t bufferFrames)
{
    snd_pcm_sw_params_t *sw = nullptr;
    if (snd_pcm_sw_params_malloc(&sw) < 0)
        return false;
    const bool ok = snd_pcm_sw_params_current(pcm, sw) >= 0 &&
                    snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames / 2) >= 0 &&
                    snd_pcm_sw_params(pcm, sw) >= 0;
    snd_pcm_sw_params_free(sw);
    return ok;
}

} // namespace

std::unique_ptr<TSoundOutput> openSoundOutput(const std::string &name)
{
    if (name.rfind(filePrefix, 0) == 0)
        return TWavOutput::create(name.substr(std::string(filePrefix).size()));
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t *pcm = nullptr;
    const std::string device = name.empty() ? "default" : name;
    // A device another program holds is refused at once rather than waited for at the start.
    // The device stays non-blocking: the sound thread waits for room with poll, which the
    // card's stop can end.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           rate, 1, latencyUs) < 0 ||
        snd_pcm_get_params(pcm, &buffer, &period) < 0 || !startEarly(pcm, buffer)) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<TAlsaOutput>(pcm, wake, buffer);
}
