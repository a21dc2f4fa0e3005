#pragma once
// An RTL2832U stick (over USB, or an rtl_tcp server on the network) as a radio card: what RADIO
// and the environment ask of it, and the card's operations on the threads of sdrpipeline.h (the
// receiver of fmreceiver.h fed by a reader, its sound played by a third), so that a sound device
// that blocks holds up neither reception nor the card's answers. The operations hand over to
// those threads and return at once; only the station test waits, for the first measurement of a
// new tuning, and the band scan's progress, for a short moment.

#include <cards/rtlsdr/iqsource.h>
#include <sound/soundoutput.h>

#include <radio/radiocard.h>
#include <radio/radiosetting.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TSdrPipeline;

class TRtlSdrCard final : public TRadioCard
{
public:
    /// Opens the source that RADIO's argument after the key names (empty: the default one);
    /// null with problem set when it cannot.
    using TOpener = std::unique_ptr<TIqSource> (*)(const std::string &argument,
                                                   TSourceReport &problem);
    /// Whether an argument after the key is one the opener can take (checked before opening).
    using TChecker = bool (*)(const std::string &argument);

    /// key: "rtlsdr" or "rtltcp"; probed: whether detect tries the default source when RADIO
    /// is not set.
    TRtlSdrCard(const char *aKey, TOpener aOpener, TChecker aChecker, bool aProbed);
    ~TRtlSdrCard();

    /// What RADIO says about the card with this key: radioNotSet, radioOther, radioNamed when it
    /// names this one with an argument the checker takes (then in argument, blanks around it
    /// removed; empty when there is none), radioRefused when the argument is one the checker
    /// refuses.
    static TRadioChoice argumentFromEnvironment(const char *key, TChecker checker,
                                                std::string &argument);
    /// The de-emphasis time constant FMTUNER_DEEMPHASIS asks for, in microseconds: 50 when it
    /// is not set or empty, else "50" or "75"; false for any other value.
    static bool deemphasisFromEnvironment(double &microseconds);

    void mute() override;
    void unmute() override;
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    /// Opens the source named by RADIO (or the default when probed), then the sound output of
    /// FMTUNER_AUDIO, and starts reception. A sound output that cannot be opened does not fail
    /// detection: the card then runs silent (soundMissing).
    int detect() override;

    int signalStrength() override;
    int stereo() override;
    std::string rdsName() override;
    std::string rdsText() override;
    /// An eventfd the receiver's thread makes readable whenever the name it heard changes.
    int newsDescriptor() override;
    int takeNews() override;
    /// The sweep and the listen for names run on the reader's thread; scanProgress follows
    /// them, stopScan cuts them short within one read of the source.
    int startScan() override;
    int scanProgress(TScanProgress &progress) override;
    void stopScan(TScanProgress &progress) override;
    int receivesRds() override;
    /// The receiver measures the signal and the pilot, decodes RDS and scans the band itself;
    /// the start tunes the stick to the bar's frequency when no preset does.
    TCardAbilities abilities() override
    {
        return {.signal = true,
                .stereo = true,
                .rds = true,
                .fastScan = true,
                .news = true,
                .details = true,
                .tunesAtStart = true};
    }
    /// The RDS details of the station tuned, the channel's power over the floor in dB, and the
    /// stick's gain and correction.
    TRdsDetails rdsDetails() override;
    /// "RTL-SDR 0" for a stick, "rtl_tcp 127.0.0.1:1234" for a server.
    std::string description() override;
    /// 1 once the sound output failed to open or went away (soundMissing, soundLost).
    int soundFailed() override;

    /// Why detect failed: empty when RADIO names another card or the source is simply absent
    /// when probed.
    TSourceReport problem() const { return openProblem; }
    /// RADIO named this card with an argument it cannot use; nothing was opened.
    bool badArgument() const { return argumentRefused; }
    const std::string &argument() const { return radioArgument; }
    /// The sound output could not be opened; the card runs without sound.
    bool soundMissing() const { return noSound; }
    /// Reception stopped after it had started (the stick was pulled, the connection dropped, or
    /// nothing came for 2 s).
    bool lost() const;
    /// How it was lost: TSourceProblem::lost, or stalled when nothing came for 2 s.
    TSourceReport lostProblem() const;
    /// The sound output went away while playing (the card then goes on without sound).
    bool soundLost() const;
    /// Ends reception and the sound for good; the card then answers as a pulled one, without
    /// being lost. The destructor does it too.
    void stop() override;

    /// The gain and frequency correction detect gives the stick (from FMTUNER_SDR_GAIN and
    /// FMTUNER_SDR_PPM, which the entry point has checked); the tuner's own gain without it.
    void useTuning(const TStickTuning &wanted) { stickTuning = wanted; }
    /// The gain and correction the stick runs with, for the card's details: after detect a
    /// manual gain is the one the tuner took.
    const TStickTuning &tuning() const { return stickTuning; }
    /// Whether the stick refused the gain or the correction (it then runs as it was).
    bool tuningRefused() const { return adjustRefused; }

    /// Replaces the sound output before detect (the tests' WAV file); detect then opens none.
    void useSound(std::unique_ptr<TSoundOutput> output);
    /// The clock the card's watch on a stalled source goes by (the steady clock unless the
    /// tests give their own before detect).
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    void useClock(TClock aClock);

private:
    const char *key;
    TOpener opener;
    TChecker checker;
    bool probed;
    std::uint32_t curFreq = 0;
    TSourceReport openProblem;
    bool argumentRefused = false;
    bool noSound = false;
    TStickTuning stickTuning;
    bool adjustRefused = false;
    bool wasLost = false, wasSoundLost = false; ///< what the pipeline knew when it was stopped
    bool wasStalled = false;
    bool scanning = false; ///< a scan was started and has not been followed to its end
    std::string radioArgument;
    std::unique_ptr<TSoundOutput> presetSound;
    TClock clock;
    std::unique_ptr<TSdrPipeline> pipeline;
};
