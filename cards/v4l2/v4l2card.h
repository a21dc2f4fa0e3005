#pragma once
// A V4L2 radio receiver (/dev/radioN): the kernel's own drivers for the ISA cards, USB FM
// sticks, TV cards with an FM tuner. The card is reached through the device calls of
// v4l2device.h, tuned in the unit its tuner names, and muted with whatever control it has.

#include <base/report.h>
#include <cards/v4l2/v4l2audio.h>
#include <radio/radiocard.h>
#include <radio/radiosetting.h>
#include <radio/rdsdecoder.h>

#include <cstdint>
#include <map>
#include <string>

class TV4l2Device;
struct v4l2_tuner;

class TV4l2Card final : public TRadioCard
{
public:
    /// Why the card is not there, or what became of it.
    enum Failure {
        notNamed,     ///< RADIO names another card: the device was not tried
        badRadio,     ///< RADIO names this card with something else than a device path
        missing,      ///< no such device node, or no device behind it
        noPermission, ///< the node is there but the user may not open it
        busy,         ///< another program holds the device
        notRadio,     ///< the node is no V4L2 radio receiver
        noFmBand,     ///< the receiver's range holds nothing of the FM band
        cannotOpen,   ///< open failed for another reason (the report's errno says which)
        vanished,     ///< the device went away while the tuner ran
    };
    /// How the tuner tells frequencies to the device.
    /// The failure with the errno behind it, where there was one, and the device node tried.
    using Report = TReport<Failure>;
    enum Unit { unit62_5kHz, unit62_5Hz, unit1Hz };

    /// The device node used when RADIO names none.
    static constexpr const char *defaultPath = "/dev/radio0";
    static constexpr const char *key = "v4l2";

    explicit TV4l2Card(TV4l2Device &aDevice);

    void mute() override;
    void unmute() override;
    /// Also 2 when the device failed the tuning (it is then left as the device has it).
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    int detect() override;
    int signalStrength() override;
    int stereo() override;
    std::string rdsName() override;
    std::string rdsText() override;
    /// 1 while the device is there and delivers RDS blocks.
    int receivesRds() override;
    long rdsBlocks() override;
    /// The device's own descriptor while it delivers RDS: readable whenever blocks wait.
    int newsDescriptor() override;
    int takeNews() override;
    /// 1 while an unmute the device refused is owed (tried again at each station test).
    int stuckMuted() override;
    /// isTuned, and on a graded tuner a station only where the signal peaks against the
    /// neighbouring channels (which are tuned and read for it, once per tuning).
    int seekTest() override;
    /// "V4L2 /dev/radio0 (the card's name from the driver)".
    std::string description() override;

    /// Whether the device has been failing every call with EIO for a while (the card then
    /// tries it no more than once a second); said once at the end of the run.
    bool failing() const { return backingOff; }
    /// A graded signal always; stereo and RDS as the tuner found at detection says it has them;
    /// the start tunes the receiver to the bar's frequency when no preset does.
    TCardAbilities abilities() override
    {
        return {.signal = true,
                .stereo = canTellStereo,
                .rds = hasRds,
                .rdsBlocks = hasRds,
                .news = hasRds,
                .details = true,
                .tunesAtStart = true};
    }
    /// The RDS details decoded since the tuning and the driver's own signal reading.
    TRdsDetails rdsDetails() override;

    /// RADIO's choice for this card: radioNotSet (path: the default node), radioNamed (path: the
    /// node it gives, else the default), radioOther, or radioRefused when it names this card
    /// followed by anything but one device path.
    static TRadioChoice pathFromEnvironment(std::string &path);

    /// Why detect failed, or that the device vanished later; empty while all is well.
    const Report &failure() const { return why; }
    /// The device node tried.
    const std::string &path() const { return nodePath; }

    /// Whether the device is open: the receiver answered detection and is still there.
    bool opened() const { return fd >= 0; }
    /// The sound the tuner plays for a receiver without a line out, muted with the card; null:
    /// none. The card does not own it.
    void useSound(TCardSound *aSound) { sound = aSound; }
    /// Whether the tuner was to play the receiver's sound and cannot (for the indicator).
    bool soundFailing() const { return sound && sound->failed(); }

    /// Device units for kHz (the nearest where the unit cannot hold it exactly).
    static std::uint32_t toDevice(std::uint32_t kHz, Unit unit);
    /// kHz on the 50 kHz grid nearest to a device frequency.
    static std::uint32_t toGrid(std::uint32_t value, Unit unit);

private:
    int call(unsigned long request, void *arg);
    void lose(int error);
    bool readTuner(v4l2_tuner &tuner);
    /// The device to kHz, without the frequency read back; what RDS brought is dropped.
    bool tuneDevice(std::uint32_t kHz);
    /// Waits after a tuning until the signal reading stands; false when a reading failed.
    bool settle();
    /// Whether the signal at curFreq is at least that of both neighbouring channels.
    bool peaksHere(std::int32_t signal);
    std::int32_t lastSignal = 0; ///< of the last station test
    void pumpRds();
    void setMuted(bool muted);

    TV4l2Device &device;
    std::string nodePath = defaultPath;
    std::string cardName; ///< as the driver names the card, printable ASCII
    int fd = -1;
    Report why;

    Unit unit = unit62_5kHz;
    std::uint32_t curFreq = 0;        ///< kHz, the last frequency accepted
    bool settled = true;              ///< whether the signal has had its time since the last tuning
    bool graded = false;              ///< a signal between none and full scale has been read
    std::uint32_t peakCheckedKHz = 0; ///< where peaksHere last looked (0: nowhere since a tuning)
    bool peakFound = false;
    bool unmuteOwed = false; ///< the device refused the last unmute
    int eioInRow = 0;        ///< calls in a row that failed with EIO
    bool backingOff = false;
    std::uint64_t nextTryMs = 0;
    bool hasMute = false;
    bool hasVolume = false;
    std::int32_t volumeMin = 0;
    std::int32_t volumeMax = 0;
    std::int32_t volumeDefault = 0;
    std::int32_t volumeBeforeMute = -1; ///< -1: the volume was not turned down by mute
    bool hasRds = false;
    bool canTellStereo = false;

    TCardSound *sound = nullptr;

    TRdsDecoder rds;
    unsigned char rdsLeft[3] = {}; ///< the bytes of a block read in part
    std::size_t rdsLeftCount = 0;
    std::map<std::uint32_t, std::string> names; ///< the programme name heard at each frequency
    std::map<std::uint32_t, std::string> texts; ///< the RadioText heard at each frequency
    std::string toldName = "\n"; ///< the name and text at curFreq when takeNews last looked
};
