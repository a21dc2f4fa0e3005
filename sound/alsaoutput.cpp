// Sound through ALSA, and the choice between it and a WAV file.

#include <sound/soundoutput.h>
#include <sound/wavoutput.h>

#include <alsa/asoundlib.h>

#include <cerrno>

namespace
{

constexpr unsigned rate = 48000;
constexpr unsigned channels = 2;
/// The device's buffer: short, so that a retune is heard soon, long enough to ride out a busy
/// moment of the machine.
constexpr unsigned latencyUs = 80000;
constexpr const char *filePrefix = "file:";

class TAlsaOutput final : public TSoundOutput
{
public:
    explicit TAlsaOutput(snd_pcm_t *aPcm) : pcm(aPcm) {}
    ~TAlsaOutput() override { snd_pcm_close(pcm); }

    void write(const std::int16_t *frames, std::size_t count) override
    {
        while (count > 0 && !broken) {
            const snd_pcm_sframes_t done = snd_pcm_writei(pcm, frames, count);
            if (done >= 0) {
                frames += std::size_t(done) * channels;
                count -= std::size_t(done);
                continue;
            }
            if (done == -EPIPE || done == -ESTRPIPE)
                ++lost;
            if (snd_pcm_recover(pcm, int(done), 1) < 0)
                broken = true;
        }
    }
    void discard() override
    {
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
    }
    unsigned underruns() const override { return lost; }
    bool failed() const override { return broken; }

private:
    snd_pcm_t *pcm;
    unsigned lost = 0;
    bool broken = false;
};

/// ALSA reports what it cannot open on standard error by default; the tuner says it itself.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

} // namespace

std::unique_ptr<TSoundOutput> openSoundOutput(const std::string &name)
{
    if (name.rfind(filePrefix, 0) == 0)
        return TWavOutput::create(name.substr(std::string(filePrefix).size()));
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t *pcm = nullptr;
    const std::string device = name.empty() ? "default" : name;
    // A device another program holds is refused at once rather than waited for at the start;
    // the sound is then written as to a device that blocks.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (snd_pcm_nonblock(pcm, 0) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           rate, 1, latencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<TAlsaOutput>(pcm);
}
