#pragma once
// A simulated V4L2 radio receiver behind the device calls of the V4L2 driver: the tuner with
// its frequency unit and range, the signal around the simulated stations, the mute and volume
// controls, RDS blocks with a programme name, and the failures of a real device (an open
// refused, ioctls a driver lacks, a device unplugged). fmtuner-sim runs on it, and the tests
// use it as their device.

#include <cards/v4l2/v4l2device.h>
#include <radio/sim/simulation.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// What kind of receiver sits behind one device node.
struct TSimV4l2Setup {
    enum Unit { unit62_5kHz, unit62_5Hz, unit1Hz };

    std::string path = "/dev/radio0";
    Unit unit = unit62_5kHz;
    std::uint32_t lowKHz = 76000; ///< the tuner's range
    std::uint32_t highKHz = 108000;
    /// The tuner lists its bands: this FM range and an AM band.
    bool bands = false;
    /// The tuner takes frequencies only on a grid this coarse (kHz; 0: any its unit holds).
    std::uint32_t resolutionKHz = 0;
    bool mute = true;   ///< the device has V4L2_CID_AUDIO_MUTE
    bool volume = true; ///< the device has V4L2_CID_AUDIO_VOLUME (0-15)
    std::int32_t initialVolume = 10;
    bool rds = true;
    bool rdsErrors = false; ///< some blocks come errored, some corrected
    /// The broadcaster's cycle of this many groups carries the name once, in four groups 0A
    /// spread through it; RadioText groups (2A) fill the others. 4: the name back to back.
    unsigned nameCycle = 4;
    /// Blocks in error per thousand, spread at random: half with errors the driver could not
    /// correct (flagged, their bits garbled), half corrected (flagged, their bits right).
    unsigned errorsPerMille = 0;
    /// A read hands out this many blocks at most (0: as many as asked for).
    unsigned readBlocks = 0;
    /// The driver keeps this many blocks; older ones are lost.
    unsigned bufferBlocks = 100;
    bool stereo = true;
    /// The signal is 0 or 65535 only (a station within 25 kHz), not graded with distance.
    bool binary = false;
    /// A graded signal that reaches into the neighbouring channels: 50 kHz beside a station it
    /// still reads two thirds of the scale, 100 kHz beside one third.
    bool wide = false;
    bool deviceCaps = true;   ///< QUERYCAP reports the node's own capabilities
    bool transmitter = false; ///< a modulator in place of the tuner
    bool modulator = false;   ///< a modulator beside the tuner, on the same node
    /// The ioctl that fails with EIO at its eioCall-th call (0: none).
    unsigned long eioRequest = 0;
    unsigned eioCall = 0;
    /// Every ioctl and read fails with EIO after this many tunings (0: never).
    unsigned eioAfterTunings = 0;
    int openError = 0;      ///< the errno with which open fails (0: it does not)
    unsigned settleMs = 20; ///< the signal reads 0 for this long after a tuning
    /// The device is pulled out right after this many tunings (0: never), as a USB stick is.
    unsigned unplugAfterTunings = 0;
    /// ioctls the driver lacks (ENOTTY).
    std::vector<unsigned long> unsupported;
    /// The sound comes out of a line out (as on an ISA or TV card), not through a capture
    /// device of the receiver's own (as on a USB stick).
    bool lineOut = false;
    /// The capture device's clock runs this many ppm ahead of the machine's (behind when
    /// negative), as a stick's crystal does against the sound card's.
    int capturePpm = 0;
};

/// One item of FMTUNER_SIM_CARDS for a V4L2 device: "v4l2[:option...]@/path" with the options
/// low, 1hz (units 62.5 Hz and 1 Hz instead of 62.5 kHz), nomute, novolume, nords, rdserrors,
/// binary, bands, japan (a tuner of 76-90 MHz), oirt (a tuner of 65.9-74 MHz only), denied,
/// busy (open fails with EACCES, EBUSY), transmitter, unplug=N (pulled out after N tunings),
/// and those of real drivers' habits: name=N (the name once in a cycle of N groups), errors=P (P%
/// of the blocks in error), read=N (at most N blocks a read), buffer=N (N blocks kept), settle=MS,
/// wide (a signal reaching into the neighbouring channels), modulator, nodevcaps (no DEVICE_CAPS),
/// eio=CALL,N (the N-th call of VIDIOC_CALL fails with EIO), eioafter=N (every call after the N-th
/// tuning), lineout (a card with a line out in place of a capture device), captureppm=N (its
/// capture device's clock N ppm off the machine's, -1000 to 1000). false with problem
/// filled (UTF-8) when the item is malformed.
bool parseSimV4l2Item(std::string_view item, TSimV4l2Setup &setup, std::string &problem);
/// Whether an item of FMTUNER_SIM_CARDS is meant for a V4L2 device.
bool isSimV4l2Item(std::string_view item);

class TSimV4l2Device final : public TV4l2Device
{
public:
    /// trace: where the event lines go (null: nowhere); the device does not own it.
    TSimV4l2Device(TSimClock &aClock, std::FILE *aTrace);
    ~TSimV4l2Device() override;
    TSimV4l2Device(const TSimV4l2Device &) = delete;
    TSimV4l2Device &operator=(const TSimV4l2Device &) = delete;

    void add(TSimV4l2Setup setup);
    /// The simulated stations, in kHz.
    void setStations(std::vector<std::uint32_t> kHz) { stations = std::move(kHz); }
    /// The device at path is pulled out: every call on it fails with ENODEV, and it no longer
    /// opens.
    void unplug(const std::string &path);
    /// The next call of this ioctl on any node fails with error.
    void failNext(unsigned long request, int error) { injected[request] = error; }

    int open(const char *path, int flags) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    long read(int fd, void *buffer, std::size_t count) override;
    int close(int fd) override;
    /// A timer of the process, armed to go off when the node's next RDS block can be read (at
    /// once while blocks wait), as poll() finds a real device readable; on the clock of real
    /// time only, which fmtuner-sim runs on.
    int pollDescriptor(int fd) override;
    std::uint64_t nowMs() override { return clock.nowUs() / 1000; }

    /// Whether the receiver at path has a capture device of its own (it is there, without a
    /// line out).
    bool hasCapture(const std::string &path) const;
    /// How many ppm the clock of the capture device of the receiver at path runs ahead.
    int capturePpm(const std::string &path) const;
    /// What the receiver at path plays now, from any thread: the station's frequency in kHz, 0
    /// for silence (muted, or no station there), soundGone once it was pulled out.
    std::uint32_t playing(const std::string &path) const;
    static constexpr std::uint32_t soundGone = 0xFFFFFFFF;
    TSimClock &simClock() { return clock; }
    /// The UTC time (seconds since 1970) at the simulated clock's 0, for the clock time (4A)
    /// the stations send at the start of every minute. By default 2027-01-03 09:59:58 UTC, so
    /// that a minute begins 2 s in.
    void setClockStart(std::int64_t utcSeconds) { clockStartUtc = utcSeconds; }

    /// The state of the receiver at path, for tests.
    struct TState {
        std::uint32_t frequency = 0; ///< in the device's unit, as the tuner holds it
        bool muted = true;           ///< drivers start muted
        std::int32_t volume = 0;
        bool rdsOn = false;
        int openCount = 0; ///< descriptors open now
        int openFlags = 0; ///< the flags of the last open
        int tunings = 0;   ///< S_FREQUENCY calls that changed the frequency or not
        /// Reads on a descriptor without O_NONBLOCK that found nothing: a real device would
        /// have kept the caller waiting for the next block.
        int blockingReads = 0;
        /// Clock-time groups (4A) sent since the last tuning, up to the last block handed out
        /// (a group counts from its first block): each held the broadcaster's cycle up by one.
        int clockGroups = 0;
    };
    const TState &state(const std::string &path) const;
    /// The ioctls made, by name, in order ("VIDIOC_S_FREQUENCY", ...).
    const std::vector<std::string> &calls() const { return callLog; }
    void clearCalls() { callLog.clear(); }

private:
    struct TOpenFile {
        std::size_t node;
        int flags;
    };
    struct TNode {
        TSimV4l2Setup setup;
        TState state;
        bool unplugged = false;
        std::uint64_t tunedUs = 0;      ///< when the last tuning happened
        std::uint64_t rdsDelivered = 0; ///< blocks handed out since then
        bool soundReported = false;
        bool reportedOnce = false;
        std::uint32_t reportedKHz = 0;
        std::map<unsigned long, unsigned> callCounts;
        int timerFd = -1; ///< pollDescriptor's, made at its first call
    };

    TNode *nodeOf(int fd);
    bool nonBlocking(int fd) const;
    int handle(TNode &node, unsigned long request, void *arg);
    std::uint64_t twiceHz(const TNode &node, std::uint32_t value) const;
    std::uint32_t fromKHz(const TNode &node, std::uint32_t kHz) const;
    std::uint32_t tunedKHz(const TNode &node) const;
    /// Distance to the nearest station in Hz; -1 without stations.
    std::int64_t stationDistanceHz(const TNode &node) const;
    std::int32_t signal(const TNode &node);
    /// Block k since the last tuning of the station at kHz: its bits and flags.
    /// The minute of the station's clock in which group g since the last tuning starts.
    std::uint64_t minuteOfGroup(const TNode &node, std::uint64_t g) const;
    /// Whether group g since the last tuning is the clock time (4A): the first group that
    /// starts in a new minute.
    bool clockGroup(const TNode &node, std::uint64_t g) const;
    void rdsBlock(const TNode &node, std::uint32_t kHz, std::uint64_t k, std::uint16_t &word,
                  std::uint8_t &flags) const;
    void reportState(TNode &node);
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)));

    TSimClock &clock;
    std::int64_t clockStartUtc = 1798970398;
    std::FILE *trace;
    std::vector<TNode> nodes;
    /// What each node plays, by its index in nodes; a deque, so that adding a node moves none.
    std::deque<std::atomic<std::uint32_t>> heard;
    std::map<int, TOpenFile> openFds; ///< by descriptor
    int nextFd = 3;
    std::vector<std::uint32_t> stations;
    std::map<unsigned long, int> injected;
    std::vector<std::string> callLog;
};
