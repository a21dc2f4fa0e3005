#include <sound/alsacapture.h>

#include <alsa/asoundlib.h>

#include <cerrno>

namespace
{

constexpr unsigned wantedRate = 48000;
constexpr unsigned wantedChannels = 2;
/// The device's buffer holds this long, in periods of a fifth of it: room for a moment in
/// which the sound output holds the capture up.
constexpr unsigned bufferUs = 200000;
constexpr unsigned periodUs = bufferUs / 5;

class TAlsaCapture final : public TSoundCapture
{
public:
    TAlsaCapture(snd_pcm_t *aPcm, unsigned aRate, unsigned aChannels)
        : pcm(aPcm), frameRate(aRate), channelCount(aChannels)
    {
    }
    ~TAlsaCapture() override { snd_pcm_close(pcm); }

    unsigned rate() const override { return frameRate; }
    unsigned channels() const override { return channelCount; }
    unsigned overruns() const override { return lost; }

    long read(std::int16_t *frames, std::size_t count, int timeoutMs) override
    {
        if (broken)
            return -1;
        if (!started) {
            // A capture starts on the first read; started here, the first wait has data to wait
            // for.
            const int r = snd_pcm_start(pcm);
            if (r < 0 && r != -EBADFD && snd_pcm_recover(pcm, r, 1) < 0)
                return fail();
            started = true;
        }
        const int ready = snd_pcm_wait(pcm, timeoutMs);
        if (ready < 0 && ready != -EPIPE && ready != -ESTRPIPE)
            return fail();
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, frames, count);
        if (got >= 0)
            return long(got);
        if (got == -EAGAIN)
            return 0;
        // An overrun (the output held the capture up) loses what did not fit, and goes on.
        if ((got == -EPIPE || got == -ESTRPIPE) && snd_pcm_recover(pcm, int(got), 1) >= 0) {
            if (got == -EPIPE)
                ++lost;
            started = false;
            return 0;
        }
        return fail();
    }

private:
    long fail()
    {
        broken = true;
        return -1;
    }

    snd_pcm_t *pcm;
    unsigned frameRate, channelCount;
    bool started = false;
    bool broken = false;
    unsigned lost = 0;
};

/// ALSA reports what it cannot open on standard error by default; the tuner says it itself.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

} // namespace

std::unique_ptr<TSoundCapture> openAlsaCapture(const std::string &name)
{
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t *pcm = nullptr;
    // Non-blocking, so that a read waits no longer than asked and the capture can be stopped;
    // without ALSA's own resampling and channel mixing, so that the device's own rate and
    // channels are what it delivers.
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE,
                     SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS) < 0)
        return nullptr;
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_malloc(&hw);
    unsigned rate = wantedRate, channels = wantedChannels;
    unsigned buffer = bufferUs, period = periodUs;
    const bool ok = hw && snd_pcm_hw_params_any(pcm, hw) >= 0 &&
                    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
                    snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) >= 0 &&
                    snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) >= 0 &&
                    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr) >= 0 &&
                    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr) >= 0 &&
                    snd_pcm_hw_params(pcm, hw) >= 0 && snd_pcm_prepare(pcm) >= 0;
    if (hw)
        snd_pcm_hw_params_free(hw);
    if (!ok || rate == 0 || channels == 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<TAlsaCapture>(pcm, rate, channels);
}
