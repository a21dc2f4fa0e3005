#pragma once
// The sound of a V4L2 receiver that has no line out (a USB FM stick): the kernel gives it an
// ALSA capture device on the same USB device as the radio node, which the tuner captures and
// plays. Here: the capture seam, where the capture device of a radio node is found, what
// FMTUNER_V4L2_AUDIO asks for, and the hook through which the card mutes the sound.

#include <sound/soundcapture.h>

#include <memory>
#include <string>

/// Where the capture devices come from: ALSA in fmtuner, the simulated receivers' own in
/// fmtuner-sim.
class TCaptureSystem
{
public:
    virtual ~TCaptureSystem() = default;
    /// The capture device of the receiver at nodePath; empty when it has none (a card with a
    /// line out, whose sound is not the tuner's to play).
    virtual std::string captureFor(const std::string &nodePath) = 0;
    /// Null when the device cannot be opened.
    virtual std::unique_ptr<TSoundCapture> open(const std::string &name) = 0;
};

/// The number of the ALSA sound card that belongs to the same USB device as the radio node at
/// nodePath, found below sysfsRoot ("/sys"): the node's class entry leads to the USB interface
/// it is on, the interfaces of that interface's device hold sound/cardN. -1 when there is none
/// (the node is not there, is not on USB, or its device has no sound card); the lowest number
/// when there are several.
int findCaptureCard(const std::string &sysfsRoot, const std::string &nodePath);

/// What FMTUNER_V4L2_AUDIO asks for.
struct TV4l2AudioChoice {
    enum Mode {
        automatic, ///< not set, empty or "auto": the receiver's own capture device, if any
        off,       ///< "off": the sound is the user's, the tuner plays none
        named,     ///< any other value: the ALSA capture device of that name
    };
    Mode mode = automatic;
    std::string name;
};
TV4l2AudioChoice v4l2AudioFromEnvironment();

/// What the V4L2 card tells the sound it plays.
class TCardSound
{
public:
    virtual ~TCardSound() = default;
    /// The card's sound button and the silent seek: while muted, silence is played.
    virtual void setMuted(bool muted) = 0;
    /// Whether the sound cannot be played (not opened, or went away while playing).
    virtual bool failed() const = 0;
};

/// The capture devices of fmtuner: the sound card sysfs names for a radio node, as
/// "plughw:N", and ALSA's PCMs.
class TAlsaCaptureSystem final : public TCaptureSystem
{
public:
    explicit TAlsaCaptureSystem(std::string aSysfsRoot = "/sys") : sysfsRoot(std::move(aSysfsRoot))
    {
    }
    std::string captureFor(const std::string &nodePath) override;
    std::unique_ptr<TSoundCapture> open(const std::string &name) override;

private:
    std::string sysfsRoot;
};
