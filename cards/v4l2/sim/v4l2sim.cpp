/*
 * Simulates V4L2 radio receivers inside the process: open, ioctl, read and close work on
 * descriptors of its own and answer as a driver would, with failures as negative errno values. An
 * item's text becomes a setup in parseSimV4l2Item, add makes a receiver of it, and open ties a
 * descriptor to that receiver's index. A tuning stamps the time, and the signal, the RDS blocks
 * and the poll timer are computed from that stamp when asked for, so nothing runs in the
 * background. reportState leaves what a receiver plays in heard, where the capture side fetches it
 * through playing. Unplugged receivers stay in nodes, because descriptors and heard refer to them
 * by index.
 */
#include <cards/v4l2/sim/v4l2sim.h>

#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>

namespace
{

/// The window around a station where a graded signal is above 0; it falls off linearly, so
/// that it is above half the scale within 25 kHz of the station (where a tuner in 62.5 kHz
/// units comes for any station on the 50 kHz grid) and below it 37.5 kHz away.
constexpr std::int64_t gradedWindowHz = 60'000;
/// The window of a signal that reaches into the neighbouring channels.
constexpr std::int64_t wideWindowHz = 150'000;
/// A station counts for a binary signal, for stereo and for RDS within this distance.
constexpr std::int64_t captureHz = 25'000;
constexpr std::int64_t rdsWindowHz = captureHz;
// The top of V4L2's signal scale, which runs from 0 to 65535.
constexpr std::int32_t fullSignal = 65535;

/// One RDS block of 26 bits at 1187.5 bit/s.
constexpr std::uint64_t rdsBlockUs = 21'895;
// In an RDS block B the group type takes the top four bits and the programme type bits 5 to 9, so
// the low bits stay clear here and rdsBlock can or the segment number into them.
constexpr std::uint16_t rdsGroupB0A = 10 << 5; ///< group 0A, programme type 10 (pop music)
constexpr std::uint16_t rdsGroupB2A = 2 << 12 | 10 << 5; ///< group 2A, RadioText
constexpr std::uint16_t rdsGroupB4A = 4 << 12 | 10 << 5; ///< group 4A, clock time and date
constexpr std::uint16_t rdsBlockCAf = 0xE0CD;            ///< no alternative frequencies

constexpr std::int32_t volumeMax = 15;
constexpr std::int32_t volumeDefault = 10;
constexpr std::uint32_t amLowKHz = 520;
constexpr std::uint32_t amHighKHz = 1710;

// Serves the trace, callLog and the eio= option. A request added to failableCalls needs a case
// here too: the option's parser cuts the seven characters of "VIDIOC_" off the name, and the
// default "ioctl" is shorter than that, so substr would throw.
const char *ioctlName(unsigned long request)
{
    switch (request) {
    case VIDIOC_QUERYCAP:
        return "VIDIOC_QUERYCAP";
    case VIDIOC_G_TUNER:
        return "VIDIOC_G_TUNER";
    case VIDIOC_S_TUNER:
        return "VIDIOC_S_TUNER";
    case VIDIOC_ENUM_FREQ_BANDS:
        return "VIDIOC_ENUM_FREQ_BANDS";
    case VIDIOC_G_FREQUENCY:
        return "VIDIOC_G_FREQUENCY";
    case VIDIOC_S_FREQUENCY:
        return "VIDIOC_S_FREQUENCY";
    case VIDIOC_QUERYCTRL:
        return "VIDIOC_QUERYCTRL";
    case VIDIOC_G_CTRL:
        return "VIDIOC_G_CTRL";
    case VIDIOC_S_CTRL:
        return "VIDIOC_S_CTRL";
    case VIDIOC_S_HW_FREQ_SEEK:
        return "VIDIOC_S_HW_FREQ_SEEK";
    default:
        return "ioctl";
    }
}

const char *controlName(std::uint32_t id)
{
    switch (id) {
    case V4L2_CID_AUDIO_MUTE:
        return "AUDIO_MUTE";
    case V4L2_CID_AUDIO_VOLUME:
        return "AUDIO_VOLUME";
    case V4L2_CID_RDS_RECEPTION:
        return "RDS_RECEPTION";
    default:
        return "control";
    }
}

// Takes the positive errno value, so callers that hold a negative result negate it first.
const char *errorName(int error)
{
    switch (error) {
    case ENOTTY:
        return "ENOTTY";
    case EINVAL:
        return "EINVAL";
    case ENODEV:
        return "ENODEV";
    case EIO:
        return "EIO";
    case EBUSY:
        return "EBUSY";
    case EAGAIN:
        return "EAGAIN";
    case EACCES:
        return "EACCES";
    case ENOENT:
        return "ENOENT";
    case EBADF:
        return "EBADF";
    case ERANGE:
        return "ERANGE";
    default:
        return "error";
    }
}

// Writes at most size - 1 characters and leaves the last byte alone, so the structure has to be
// zeroed beforehand for the name to end in a null.
void copyName(__u8 *to, std::size_t size, const char *name)
{
    std::strncpy(reinterpret_cast<char *>(to), name, size - 1);
}

/// The ioctls a test may make fail, by the name after VIDIOC_.
constexpr unsigned long failableCalls[] = {VIDIOC_QUERYCAP,    VIDIOC_G_TUNER,   VIDIOC_G_FREQUENCY,
                                           VIDIOC_S_FREQUENCY, VIDIOC_QUERYCTRL, VIDIOC_G_CTRL,
                                           VIDIOC_S_CTRL};

/// A number after an option's '=': digits only, at least min, at most max.
bool optionNumber(std::string_view text, unsigned min, unsigned max, unsigned &n)
{
    // from_chars takes neither a sign nor a leading space for an unsigned type, and the comparison
    // of end refuses trailing text such as "20x". n may already hold an out-of-range number when
    // the answer is false, so callers give up on the setup then.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && n >= min &&
           n <= max;
}

/// A well-mixed 64-bit value of x, the same on every run.
std::uint64_t mixed(std::uint64_t x)
{
    // The steps of the SplitMix64 generator. Without the addition 0 would map to 0; the shifts and
    // multiplications after it spread a change in one input bit over the whole result, so that
    // neighbouring block numbers give unrelated draws.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

// Looks at the start of the item alone: a bare "v4l2" passes here and is refused by
// parseSimV4l2Item for want of a path, while "v4l2x@/dev/radio0" is not taken for one of these
// items at all.
bool isSimV4l2Item(std::string_view item)
{
    return item.substr(0, 4) == "v4l2" && (item.size() == 4 || item[4] == ':' || item[4] == '@');
}

// Starts from the default setup and applies the options from left to right, so a repeated option
// takes its last value. On false, problem holds the message and setup is left partly filled.
bool parseSimV4l2Item(std::string_view item, TSimV4l2Setup &setup, std::string &problem)
{
    setup = TSimV4l2Setup{};
    const std::size_t at = item.find('@');
    // The prefix check comes first: it puts any '@' at position 4 or later, so at - 4 below cannot
    // wrap. The test of at + 1 against the size keeps the look at the following character inside
    // the item.
    if (!isSimV4l2Item(item) || at == std::string_view::npos || at + 1 >= item.size() ||
        item[at + 1] != '/') {
        problem = "нужно v4l2[:свойство...]@/путь, например v4l2:low@/dev/radio0";
        return false;
    }
    setup.path = std::string(item.substr(at + 1));
    std::string_view options = item.substr(4, at - 4);
    // The text left is either empty or begins with ':'. For "v4l2:low:settle=60@/dev/radio0" it is
    // ":low:settle=60", then ":settle=60", then empty. An empty option, as in "v4l2:@/dev/radio0",
    // matches no name and ends in the message about unknown ones.
    while (!options.empty()) {
        options.remove_prefix(1); // the ':' before each option
        const std::string_view option = options.substr(0, options.find(':'));
        options.remove_prefix(option.size());
        if (option == "low")
            setup.unit = TSimV4l2Setup::unit62_5Hz;
        else if (option == "1hz")
            setup.unit = TSimV4l2Setup::unit1Hz;
        else if (option == "nomute")
            setup.mute = false;
        else if (option == "novolume")
            setup.volume = false;
        else if (option == "nords")
            setup.rds = false;
        else if (option == "rdserrors")
            setup.rdsErrors = true;
        else if (option == "binary")
            setup.binary = true;
        else if (option == "bands")
            setup.bands = true;
        else if (option == "japan")
            setup.highKHz = 90000;
        else if (option == "oirt")
            setup.lowKHz = 65900, setup.highKHz = 74000;
        else if (option == "denied")
            setup.openError = EACCES;
        else if (option == "busy")
            setup.openError = EBUSY;
        else if (option == "transmitter")
            setup.transmitter = true;
        else if (option == "lineout")
            setup.lineOut = true;
        else if (option == "modulator")
            setup.modulator = true;
        else if (option == "nodevcaps")
            setup.deviceCaps = false;
        else if (option == "wide")
            setup.wide = true;
        else if (option.substr(0, 5) == "name=") {
            if (!optionNumber(option.substr(5), 4, 1000, setup.nameCycle)) {
                problem = "после name= нужно число групп цикла от 4 до 1000, например name=26";
                return false;
            }
        } else if (option.substr(0, 7) == "errors=") {
            unsigned percent = 0;
            if (!optionNumber(option.substr(7), 0, 100, percent)) {
                problem = "после errors= нужна доля блоков с ошибками от 0 до 100 %, например "
                          "errors=20";
                return false;
            }
            // Kept in thousandths because rdsBlock compares it with a draw from 0 to 999:
            // errors=20 becomes 200.
            setup.errorsPerMille = percent * 10;
        } else if (option.substr(0, 5) == "read=") {
            if (!optionNumber(option.substr(5), 1, 100000, setup.readBlocks)) {
                problem = "после read= нужно число блоков за одно чтение больше нуля, например "
                          "read=1";
                return false;
            }
        } else if (option.substr(0, 7) == "buffer=") {
            if (!optionNumber(option.substr(7), 1, 100000, setup.bufferBlocks)) {
                problem = "после buffer= нужно число блоков в буфере больше нуля, например "
                          "buffer=20";
                return false;
            }
        } else if (option.substr(0, 7) == "settle=") {
            if (!optionNumber(option.substr(7), 0, 10000, setup.settleMs)) {
                problem = "после settle= нужно время в мс от 0 до 10000, например settle=60";
                return false;
            }
        } else if (option.substr(0, 9) == "eioafter=") {
            if (!optionNumber(option.substr(9), 1, 1000000, setup.eioAfterTunings)) {
                problem = "после eioafter= нужно число настроек больше нуля, например eioafter=3";
                return false;
            }
        } else if (option.substr(0, 4) == "eio=") {
            const std::string_view what = option.substr(4);
            const std::size_t comma = what.find(',');
            const std::string_view call = what.substr(0, comma);
            // Zero marks a call that was not recognised. For "S_CTRL,3" the loop compares "S_CTRL"
            // with the names after VIDIOC_ and the number becomes 3, so the receiver's third
            // VIDIOC_S_CTRL fails and the fourth works again.
            setup.eioRequest = 0;
            for (unsigned long request : failableCalls)
                if (call == std::string_view(ioctlName(request)).substr(7))
                    setup.eioRequest = request;
            if (setup.eioRequest == 0 || comma == std::string_view::npos ||
                !optionNumber(what.substr(comma + 1), 1, 1000000, setup.eioCall)) {
                problem = "после eio= нужен вызов и его номер, например eio=S_CTRL,3 (вызовы: "
                          "QUERYCAP, G_TUNER, G_FREQUENCY, S_FREQUENCY, QUERYCTRL, G_CTRL, "
                          "S_CTRL)";
                return false;
            }
        } else if (option.substr(0, 11) == "captureppm=") {
            // The sign is taken off by hand, as optionNumber accepts digits only. A second sign is
            // refused with the rest of the malformed numbers.
            std::string_view ppm = option.substr(11);
            const bool negative = !ppm.empty() && ppm.front() == '-';
            if (!ppm.empty() && (ppm.front() == '+' || negative))
                ppm.remove_prefix(1);
            unsigned size = 0;
            if (!optionNumber(ppm, 0, 1000, size)) {
                problem = "после captureppm= нужно число от -1000 до 1000 (на сколько миллионных "
                          "часы устройства записи спешат), например captureppm=-80";
                return false;
            }
            setup.capturePpm = negative ? -int(size) : int(size);
        } else if (option.substr(0, 7) == "unplug=") {
            // Checked without optionNumber because it has no upper limit but that of unsigned; a
            // larger number makes from_chars report an error.
            const std::string_view count = option.substr(7);
            unsigned n = 0;
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
            if (count.empty() || error != std::errc() || end != count.data() + count.size() ||
                n == 0) {
                problem = "после unplug= нужно число настроек больше нуля, например unplug=5";
                return false;
            }
            setup.unplugAfterTunings = n;
        } else {
            problem = "такого свойства нет (есть low, 1hz, nomute, novolume, nords, rdserrors, "
                      "binary, bands, japan, oirt, denied, busy, transmitter, unplug=N, name=N, "
                      "errors=P, read=N, buffer=N, settle=MS, wide, modulator, nodevcaps, "
                      "eio=ВЫЗОВ,N, eioafter=N, lineout, captureppm=N)";
            return false;
        }
    }
    // Stands after the loop so that nomute and novolume may come in either order.
    if (!setup.mute && setup.volume)
        setup.initialVolume = 0; // nothing else silences it at module load
    return true;
}

TSimV4l2Device::TSimV4l2Device(TSimClock &aClock, std::FILE *aTrace) : clock(aClock), trace(aTrace)
{
}

// Closes the timers pollDescriptor made, which are real kernel descriptors. Those that open hands
// out are mere keys of openFds and need no closing, and the trace file stays open for whoever
// passed it.
TSimV4l2Device::~TSimV4l2Device()
{
    for (TNode &node : nodes)
        if (node.timerFd >= 0)
            ::close(node.timerFd);
}

// Gives a real descriptor that a poll can wait on, armed for the moment the next RDS block is
// complete, or -1 where the receiver cannot deliver RDS. Neither read nor a tuning touches the
// timer, so it has to be called again before each wait.
int TSimV4l2Device::pollDescriptor(int fd)
{
    TNode *node = nodeOf(fd);
    if (!node || node->unplugged || !node->setup.rds)
        return -1;
    // Made at the first request and kept for the receiver; its descriptors share this one timer.
    if (node->timerFd < 0)
        node->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (node->timerFd < 0)
        return -1;
    // When the next block is there to read; never while the station sends nothing here.
    itimerspec when{};
    const std::int64_t distance = stationDistanceHz(*node);
    if (node->state.rdsOn && node->state.tunings > 0 && distance >= 0 && distance <= rdsWindowHz) {
        const std::uint64_t startUs = node->tunedUs + std::uint64_t(node->setup.settleMs) * 1000;
        // A block can be read once its last bit is in, hence the + 1. Tuned at 1,000,000 us with
        // settle=60 and nothing delivered yet, the first block is due at 1,060,000 + 21,895 =
        // 1,081,895 us; asked at 1,070,000 us, the timer is set 11,895 us ahead.
        const std::uint64_t dueUs = startUs + (node->rdsDelivered + 1) * rdsBlockUs;
        const std::uint64_t now = clock.nowUs();
        const std::uint64_t inUs = dueUs > now ? dueUs - now : 0;
        when.it_value.tv_sec = time_t(inUs / 1000000);
        when.it_value.tv_nsec = long(inUs % 1000000 * 1000);
        if (inUs == 0)
            when.it_value.tv_nsec = 1; // zero would disarm it
    }
    // The time is relative and the interval zero, so the timer fires once. If when was left at
    // zero, this disarms it and a poll on it just waits. The delay is worked out on the
    // simulation's clock but elapses on the kernel's.
    timerfd_settime(node->timerFd, 0, &when, nullptr);
    return node->timerFd;
}

// The receiver starts at the low end of its range with no tuning counted, so it stays silent and
// sends no RDS until the first VIDIOC_S_FREQUENCY.
void TSimV4l2Device::add(TSimV4l2Setup setup)
{
    TNode node;
    node.setup = std::move(setup);
    // The setup must be in the node by now, since fromKHz reads the receiver's unit from it.
    node.state.frequency = fromKHz(node, node.setup.lowKHz);
    node.state.volume = node.setup.initialVolume;
    node.state.rdsOn = node.setup.rds;
    nodes.push_back(std::move(node));
    // heard grows in step with nodes, one entry at the same index; 0 stands for silence.
    heard.emplace_back(0);
}

// A receiver pulled out still counts as having a capture device: opening that works, and its reads
// then fail on the soundGone that playing returns.
bool TSimV4l2Device::hasCapture(const std::string &path) const
{
    for (const TNode &node : nodes)
        if (node.setup.path == path)
            return !node.setup.lineOut;
    return false;
}

int TSimV4l2Device::capturePpm(const std::string &path) const
{
    for (const TNode &node : nodes)
        if (node.setup.path == path)
            return node.setup.capturePpm;
    return 0;
}

// Answers the kHz of the station heard, 0 for silence, or soundGone once the receiver is
// unplugged. A path that no receiver has also reads as soundGone.
std::uint32_t TSimV4l2Device::playing(const std::string &path) const
{
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].setup.path == path)
            return heard[i];
    return soundGone;
}

// Marks the receiver instead of erasing it, which would shift the indexes that openFds and heard
// depend on. Descriptors still open get ENODEV from ioctl and read but can be closed as usual.
void TSimV4l2Device::unplug(const std::string &path)
{
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].setup.path == path) {
            nodes[i].unplugged = true;
            heard[i] = soundGone;
        }
    line("v4l2 unplug %s", path.c_str());
}

// The reference follows later changes of that receiver, but a later add may move the nodes and
// leave it dangling. An unknown path gives a shared state that keeps its defaults.
const TSimV4l2Device::TState &TSimV4l2Device::state(const std::string &path) const
{
    static const TState none;
    for (const TNode &node : nodes)
        if (node.setup.path == path)
            return node.state;
    return none;
}

// Null for a descriptor that was never opened or is closed, which callers turn into EBADF. The map
// holds an index and not a pointer, so an add between open and use does no harm.
TSimV4l2Device::TNode *TSimV4l2Device::nodeOf(int fd)
{
    const auto found = openFds.find(fd);
    return found == openFds.end() ? nullptr : &nodes[found->second.node];
}

bool TSimV4l2Device::nonBlocking(int fd) const
{
    const auto found = openFds.find(fd);
    return found != openFds.end() && (found->second.flags & O_NONBLOCK);
}

std::uint64_t TSimV4l2Device::twiceHz(const TNode &node, std::uint32_t value) const
{
    switch (node.setup.unit) {
    case TSimV4l2Setup::unit1Hz:
        return std::uint64_t(value) * 2;
    case TSimV4l2Setup::unit62_5Hz:
        return std::uint64_t(value) * 125;
    case TSimV4l2Setup::unit62_5kHz:
        break;
    }
    return std::uint64_t(value) * 125000;
}

// Rounds to the nearest unit, a half upwards. In 62.5 kHz units 101,700 kHz gives (203,400,000 +
// 62,500) / 125,000 = 1627, which is really 101,687.5 kHz: such a receiver cannot sit exactly on
// every station.
std::uint32_t TSimV4l2Device::fromKHz(const TNode &node, std::uint32_t kHz) const
{
    const std::uint64_t hz2 = std::uint64_t(kHz) * 2000;
    const std::uint64_t unit2 = twiceHz(node, 1);
    return std::uint32_t((hz2 + unit2 / 2) / unit2);
}

// Rounds to whole kHz, so it need not return what fromKHz was given: 1627 units of 62.5 kHz read
// back as 101,688 and not 101,700.
std::uint32_t TSimV4l2Device::tunedKHz(const TNode &node) const
{
    return std::uint32_t((twiceHz(node, node.state.frequency) + 1000) / 2000);
}

// The distance to the nearest station, or -1 when there are none; callers must test for the
// negative value before comparing it with a window. A receiver at 1627 units of 62.5 kHz is 12,500
// Hz from a station at 101.7 MHz.
std::int64_t TSimV4l2Device::stationDistanceHz(const TNode &node) const
{
    const std::int64_t hz = std::int64_t(twiceHz(node, node.state.frequency) / 2);
    std::int64_t best = -1;
    for (std::uint32_t station : stations) {
        const std::int64_t distance = std::llabs(hz - std::int64_t(station) * 1000);
        if (best < 0 || distance < best)
            best = distance;
    }
    return best;
}

std::int32_t TSimV4l2Device::signal(const TNode &node)
{
    const std::int64_t distance = stationDistanceHz(node);
    if (distance < 0)
        return 0;
    std::int32_t full = 0;
    // At 12,500 Hz in the 60 kHz window the signal is 65535 * 47,500 / 60,000 = 51,881. The
    // product exceeds 32 bits, and is formed in 64 because window and distance are that wide.
    const std::int64_t window = node.setup.wide ? wideWindowHz : gradedWindowHz;
    if (node.setup.binary)
        full = distance <= captureHz ? fullSignal : 0;
    else if (distance < window)
        full = std::int32_t(fullSignal * (window - distance) / window);
    // The meter rises from nothing to the signal over the settle time after a tuning, as the
    // tuner locks and its level detector follows; a binary tuner says nothing until locked.
    const std::uint64_t sinceUs = clock.nowUs() - node.tunedUs;
    const std::uint64_t settleUs = std::uint64_t(node.setup.settleMs) * 1000;
    // With settle=0 this returns at once, which also keeps the division below from meeting a zero.
    // With settle=60, 15 ms after a tuning, a full signal of 51,881 reads as 51,881 * 15,000 /
    // 60,000 = 12,970.
    if (sinceUs >= settleUs)
        return full;
    if (node.setup.binary)
        return 0;
    return std::int32_t(std::int64_t(full) * std::int64_t(sinceUs) / std::int64_t(settleUs));
}

// Returns a descriptor of the simulation's own or a negative errno. Unplugged receivers are passed
// over, so another one added under the same path can be opened in their place.
int TSimV4l2Device::open(const char *path, int flags)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        TNode &node = nodes[i];
        if (node.setup.path != path || node.unplugged)
            continue;
        // A denied or busy receiver fails before its flags are looked at, so the caller sees
        // EACCES or EBUSY whatever access mode it asked for.
        if (node.setup.openError) {
            line("v4l2 open %s -> %s", path, errorName(node.setup.openError));
            return -node.setup.openError;
        }
        if ((flags & O_ACCMODE) != O_RDWR) {
            line("v4l2 open %s -> EINVAL", path);
            return -EINVAL;
        }
        // Numbers are not reused: a descriptor kept after its close gives EBADF instead of
        // reaching a receiver opened later.
        const int fd = nextFd++;
        openFds[fd] = {i, flags};
        ++node.state.openCount;
        node.state.openFlags = flags;
        line("v4l2 open %s %d", path, fd);
        return fd;
    }
    line("v4l2 open %s -> ENOENT", path);
    return -ENOENT;
}

int TSimV4l2Device::close(int fd)
{
    TNode *node = nodeOf(fd);
    if (!node)
        return -EBADF;
    // Comes after the lookup, so closing a descriptor twice gives EBADF and leaves the count of
    // open descriptors right.
    --node->state.openCount;
    openFds.erase(fd);
    line("v4l2 close %d", fd);
    return 0;
}

// Decides whether the call fails before handle does the receiver's work, so a call made to fail
// changes no frequency or control. callLog records the request even on a bad descriptor.
int TSimV4l2Device::ioctl(int fd, unsigned long request, void *arg)
{
    callLog.emplace_back(ioctlName(request));
    TNode *node = nodeOf(fd);
    if (!node)
        return -EBADF;
    int result;
    // Counted per receiver and request over its descriptors, failed calls included; this is the
    // number eio= refers to.
    const unsigned callNumber = ++node->callCounts[request];
    const TSimV4l2Setup &setup = node->setup;
    // The order sets what wins: an unplugged receiver answers ENODEV whatever else is arranged,
    // then come the failures of the setup, then an injected one, then the unsupported calls. An
    // injection not reached here stays in store for a later call.
    if (node->unplugged) {
        result = -ENODEV;
    } else if ((setup.eioRequest == request && callNumber == setup.eioCall) ||
               (setup.eioAfterTunings && unsigned(node->state.tunings) >= setup.eioAfterTunings)) {
        // eio= hits a single call, while eioafter= lasts. With eioafter=3 the third tuning still
        // succeeds, as only two are counted when it is checked, and the ioctls after it fail.
        result = -EIO;
    } else if (const auto injection = injected.find(request); injection != injected.end()) {
        result = -injection->second;
        // An injected error is used once. It is kept by request and not by receiver, so it falls
        // to the first receiver that gets this far with that request.
        injected.erase(injection);
    } else if (std::find(node->setup.unsupported.begin(), node->setup.unsupported.end(), request) !=
               node->setup.unsupported.end()) {
        result = -ENOTTY;
    } else {
        return handle(*node, request, arg);
    }
    line("v4l2 %s -> %s", ioctlName(request), errorName(-result));
    return result;
}

// Carries out one request on the receiver, writing the answer through arg, and returns 0 or a
// negative errno. Frequencies in the structures are in the receiver's own unit, so the limits in
// kHz are converted first.
int TSimV4l2Device::handle(TNode &node, unsigned long request, void *arg)
{
    const TSimV4l2Setup &setup = node.setup;
    const std::uint32_t low = fromKHz(node, setup.lowKHz);
    const std::uint32_t high = fromKHz(node, setup.highKHz);
    // No flag at all means units of 62.5 kHz, as V4L2 defines it.
    const std::uint32_t unitCap = setup.unit == TSimV4l2Setup::unit1Hz      ? V4L2_TUNER_CAP_1HZ
                                  : setup.unit == TSimV4l2Setup::unit62_5Hz ? V4L2_TUNER_CAP_LOW
                                                                            : 0;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto &cap = *static_cast<v4l2_capability *>(arg);
        cap = v4l2_capability{};
        copyName(cap.driver, sizeof cap.driver, "fmtuner-sim");
        copyName(cap.card, sizeof cap.card, "Simulated FM receiver");
        copyName(cap.bus_info, sizeof cap.bus_info, "platform:sim");
        std::uint32_t caps = V4L2_CAP_RADIO | V4L2_CAP_AUDIO |
                             (setup.transmitter ? V4L2_CAP_MODULATOR : V4L2_CAP_TUNER) |
                             (setup.modulator ? V4L2_CAP_MODULATOR : 0);
        // RDS blocks are fetched with read, so the read/write capability goes with RDS.
        if (setup.rds)
            caps |= V4L2_CAP_RDS_CAPTURE | V4L2_CAP_READWRITE;
        // With nodevcaps the receiver acts like a driver that does not fill device_caps: the field
        // is 0, its flag is missing, and a client has to go by capabilities.
        cap.device_caps = setup.deviceCaps ? caps : 0;
        cap.capabilities = caps | (setup.deviceCaps ? V4L2_CAP_DEVICE_CAPS : 0);
        line("v4l2 VIDIOC_QUERYCAP caps 0x%x", caps);
        return 0;
    }
    case VIDIOC_G_TUNER: {
        auto &tuner = *static_cast<v4l2_tuner *>(arg);
        if (tuner.index != 0) {
            line("v4l2 VIDIOC_G_TUNER index %u -> EINVAL", tuner.index);
            return -EINVAL;
        }
        tuner = v4l2_tuner{};
        copyName(tuner.name, sizeof tuner.name, "FM");
        tuner.type = V4L2_TUNER_RADIO;
        tuner.capability = unitCap | (setup.stereo ? V4L2_TUNER_CAP_STEREO : 0) |
                           (setup.rds ? V4L2_TUNER_CAP_RDS | V4L2_TUNER_CAP_RDS_BLOCK_IO : 0) |
                           (setup.bands ? V4L2_TUNER_CAP_FREQ_BANDS : 0);
        // With bands the range covers both bands, from the bottom of AM to the top of FM; a client
        // finds the gap between them through VIDIOC_ENUM_FREQ_BANDS.
        tuner.rangelow = setup.bands ? fromKHz(node, amLowKHz) : low;
        tuner.rangehigh = high;
        tuner.signal = signal(node);
        const std::int64_t distance = stationDistanceHz(node);
        // Needs a signal besides the distance, so a binary receiver reports mono and no RDS until
        // its settle time is over, even when it stands exactly on a station.
        const bool station = tuner.signal > 0 && distance >= 0 && distance <= captureHz;
        tuner.rxsubchans = station && setup.stereo ? V4L2_TUNER_SUB_STEREO : V4L2_TUNER_SUB_MONO;
        if (station && setup.rds && distance <= rdsWindowHz)
            tuner.rxsubchans |= V4L2_TUNER_SUB_RDS;
        tuner.audmode = V4L2_TUNER_MODE_STEREO;
        line("v4l2 VIDIOC_G_TUNER signal %d", tuner.signal);
        return 0;
    }
    case VIDIOC_ENUM_FREQ_BANDS: {
        auto &band = *static_cast<v4l2_frequency_band *>(arg);
        // Kept aside because the structure is wiped before it is filled in. A client counts the
        // index up until EINVAL: 0 is AM, 1 is FM, 2 ends the list.
        const std::uint32_t index = band.index;
        if (!setup.bands || band.tuner != 0 || band.type != V4L2_TUNER_RADIO || index > 1) {
            line("v4l2 VIDIOC_ENUM_FREQ_BANDS index %u -> EINVAL", unsigned(index));
            return -EINVAL;
        }
        band = v4l2_frequency_band{};
        band.type = V4L2_TUNER_RADIO;
        band.index = index;
        band.capability = unitCap;
        // The limits are rounded to the unit like any frequency: in units of 62.5 kHz, 520 to 1710
        // kHz becomes 8 to 27.
        if (index == 0) {
            band.rangelow = fromKHz(node, amLowKHz);
            band.rangehigh = fromKHz(node, amHighKHz);
            band.modulation = V4L2_BAND_MODULATION_AM;
        } else {
            band.rangelow = low;
            band.rangehigh = high;
            band.modulation = V4L2_BAND_MODULATION_FM;
        }
        line("v4l2 VIDIOC_ENUM_FREQ_BANDS index %u %u-%u", index, band.rangelow, band.rangehigh);
        return 0;
    }
    case VIDIOC_G_FREQUENCY: {
        auto &f = *static_cast<v4l2_frequency *>(arg);
        if (f.tuner != 0)
            return -EINVAL;
        f.type = V4L2_TUNER_RADIO;
        // What the tuner settled on, which can differ from the value last asked for because of the
        // clamping and the grid in VIDIOC_S_FREQUENCY.
        f.frequency = node.state.frequency;
        line("v4l2 VIDIOC_G_FREQUENCY %u", f.frequency);
        return 0;
    }
    case VIDIOC_S_FREQUENCY: {
        const auto &f = *static_cast<const v4l2_frequency *>(arg);
        if (f.tuner != 0 || f.type != V4L2_TUNER_RADIO) {
            line("v4l2 VIDIOC_S_FREQUENCY %u -> EINVAL", f.frequency);
            return -EINVAL;
        }
        // The tuner takes the nearest frequency it can: inside its range, on its own grid.
        std::uint32_t value = std::clamp(f.frequency, low, high);
        if (setup.resolutionKHz) {
            // The grid is counted in half hertz and rounded to the nearest step. With a resolution
            // of 100 kHz, 101,660 kHz gives (203,320,000 + 100,000) / 200,000 = 1017 steps, so the
            // tuner takes 101,700 kHz.
            const std::uint64_t hz2 = twiceHz(node, value);
            const std::uint64_t grid2 = std::uint64_t(setup.resolutionKHz) * 2000;
            value = fromKHz(node, std::uint32_t((hz2 + grid2 / 2) / grid2 * setup.resolutionKHz));
        }
        node.state.frequency = value;
        ++node.state.tunings;
        // A tuning to the same frequency restarts the settling as well. The block count must be
        // reset along with the time: blocks are numbered from this moment, and a count left from
        // the previous tuning could exceed those sent since, making the unsigned difference in
        // read wrap.
        node.tunedUs = clock.nowUs();
        node.rdsDelivered = 0;
        node.state.clockGroups = 0;
        line("v4l2 VIDIOC_S_FREQUENCY %u", f.frequency);
        reportState(node);
        // Comes last, so the tuning that pulls the receiver out is still carried out and answered
        // with 0; the next call gets ENODEV. unplug then overwrites what reportState has just put
        // into heard.
        if (setup.unplugAfterTunings && unsigned(node.state.tunings) >= setup.unplugAfterTunings)
            unplug(setup.path);
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto &q = *static_cast<v4l2_queryctrl *>(arg);
        // Saved because the wipe below would lose it. The wipe also leaves the minimum at 0, which
        // is right for the three controls.
        const std::uint32_t id = q.id;
        q = v4l2_queryctrl{};
        q.id = id;
        if (id == V4L2_CID_AUDIO_MUTE && setup.mute) {
            q.type = V4L2_CTRL_TYPE_BOOLEAN;
            q.maximum = 1;
            q.step = 1;
            q.default_value = 1;
        } else if (id == V4L2_CID_AUDIO_VOLUME && setup.volume) {
            q.type = V4L2_CTRL_TYPE_INTEGER;
            q.maximum = volumeMax;
            q.step = 1;
            q.default_value = volumeDefault;
        } else if (id == V4L2_CID_RDS_RECEPTION && setup.rds) {
            q.type = V4L2_CTRL_TYPE_BOOLEAN;
            q.maximum = 1;
            q.step = 1;
            q.default_value = 1;
        } else {
            line("v4l2 VIDIOC_QUERYCTRL 0x%x -> EINVAL", unsigned(id));
            return -EINVAL;
        }
        copyName(q.name, sizeof q.name, controlName(id));
        line("v4l2 VIDIOC_QUERYCTRL %s", controlName(id));
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto &c = *static_cast<v4l2_control *>(arg);
        const bool set = request == VIDIOC_S_CTRL;
        // One pointer stands for whichever control was asked for. Mute and RDS reception are kept
        // as bool, so they go through integers that are copied back below; after a read that copy
        // changes nothing. A control the setup lacks leaves the pointer null and ends in EINVAL.
        std::int32_t *value = nullptr;
        std::int32_t max = 1;
        std::int32_t rdsOn = node.state.rdsOn ? 1 : 0;
        std::int32_t muted = node.state.muted ? 1 : 0;
        if (c.id == V4L2_CID_AUDIO_MUTE && setup.mute)
            value = &muted;
        else if (c.id == V4L2_CID_AUDIO_VOLUME && setup.volume)
            value = &node.state.volume, max = volumeMax;
        else if (c.id == V4L2_CID_RDS_RECEPTION && setup.rds)
            value = &rdsOn;
        if (!value) {
            line("v4l2 %s 0x%x -> EINVAL", ioctlName(request), c.id);
            return -EINVAL;
        }
        // Out-of-range values are not refused but brought into range: a volume of 20 becomes 15.
        if (set)
            *value = std::clamp(c.value, 0, max);
        else
            c.value = *value;
        node.state.muted = muted != 0;
        node.state.rdsOn = rdsOn != 0;
        line("v4l2 %s %s %d", ioctlName(request), controlName(c.id), *value);
        if (set)
            reportState(node);
        return 0;
    }
    default:
        // Requests that ioctlName knows but no case handles, such as VIDIOC_S_HW_FREQ_SEEK, come
        // here too, as with a driver that does not implement them.
        line("v4l2 %s 0x%lx -> ENOTTY", ioctlName(request), request);
        return -ENOTTY;
    }
}

// Hands out RDS in whole blocks of three bytes and returns the bytes written or a negative errno.
// Blocks are not stored anywhere: the time since the tuning tells how many were sent, and rdsBlock
// makes those from rdsDelivered on.
long TSimV4l2Device::read(int fd, void *buffer, std::size_t count)
{
    TNode *node = nodeOf(fd);
    if (!node)
        return -EBADF;
    if (node->unplugged)
        return -ENODEV;
    if (!node->setup.rds)
        return -EINVAL;
    if (node->setup.eioAfterTunings && unsigned(node->state.tunings) >= node->setup.eioAfterTunings)
        return -EIO;
    // Nothing to hand out: a descriptor without O_NONBLOCK would wait here for the next block,
    // which the simulation cannot do; it says so and answers as a non-blocking one.
    auto nothingYet = [&] {
        if (!nonBlocking(fd)) {
            ++node->state.blockingReads;
            line("error v4l2 a read without O_NONBLOCK would wait for the next block");
        }
        return -EAGAIN;
    };
    const std::int64_t distance = stationDistanceHz(*node);
    const std::uint64_t startUs = node->tunedUs + std::uint64_t(node->setup.settleMs) * 1000;
    const std::uint64_t now = clock.nowUs();
    if (!node->state.rdsOn || node->state.tunings == 0 || distance < 0 || distance > rdsWindowHz ||
        now < startUs)
        return nothingYet();
    // Complete blocks only: 100 ms after the settling, 100,000 / 21,895 gives 4.
    const std::uint64_t sent = (now - startUs) / rdsBlockUs;
    const std::uint64_t kept = std::max(node->setup.bufferBlocks, 1u);
    // What the buffer could not hold is skipped, oldest first. With 100 sent, 10 delivered and a
    // buffer of 20, the count jumps to 80 and blocks 80 to 99 remain. As no more than the
    // difference is handed out, delivered never passes sent during a tuning.
    if (sent - node->rdsDelivered > kept)
        node->rdsDelivered = sent - kept;
    // A partial block is not delivered: a buffer of 10 bytes takes 3 blocks, and one below 3 bytes
    // takes none and ends in EAGAIN.
    std::uint64_t most = count / 3;
    if (node->setup.readBlocks)
        most = std::min<std::uint64_t>(most, node->setup.readBlocks);
    const std::uint64_t blocks = std::min<std::uint64_t>(sent - node->rdsDelivered, most);
    if (blocks == 0)
        return nothingYet();

    std::uint32_t station = 0;
    // Must be the same computation as in stationDistanceHz, as the station is recognised by having
    // exactly the distance found there.
    const std::int64_t hz = std::int64_t(twiceHz(*node, node->state.frequency) / 2);
    for (std::uint32_t s : stations)
        if (std::llabs(hz - std::int64_t(s) * 1000) == distance)
            station = s;
    auto *out = static_cast<unsigned char *>(buffer);
    for (std::uint64_t i = 0; i < blocks; ++i) {
        std::uint16_t word = 0;
        std::uint8_t flags = 0;
        rdsBlock(*node, station, node->rdsDelivered + i, word, flags);
        // The layout of v4l2_rds_data: low byte, high byte, then the block number with its error
        // flags.
        out[3 * i] = std::uint8_t(word & 0xFF);
        out[3 * i + 1] = std::uint8_t(word >> 8);
        out[3 * i + 2] = flags;
    }
    // Advanced before the clock groups are counted, which go by the last block handed out. At
    // least one block was delivered, so the subtraction of 1 there cannot wrap.
    node->rdsDelivered += blocks;
    // A clock-time group starts each new minute: those sent up to the last block handed out.
    node->state.clockGroups =
        int(minuteOfGroup(*node, (node->rdsDelivered - 1) / 4) - minuteOfGroup(*node, 0));
    line("v4l2 read %u", unsigned(blocks * 3));
    return long(blocks * 3);
}

// The minute since 1970 on the station's clock in which group g begins, g being counted from the
// end of the settling. A group lasts 4 * 21,895 = 87,580 us, so about 685 fit in a minute and the
// result grows by at most one from a group to the next.
std::uint64_t TSimV4l2Device::minuteOfGroup(const TNode &node, std::uint64_t g) const
{
    const std::uint64_t startUs = node.tunedUs + std::uint64_t(node.setup.settleMs) * 1000;
    return (std::uint64_t(clockStartUtc) * 1000000 + startUs + g * 4 * rdsBlockUs) / 60000000;
}

// True for the first group that begins in a new minute. Group 0 never qualifies, since nothing
// before it shows that the minute has just changed.
bool TSimV4l2Device::clockGroup(const TNode &node, std::uint64_t g) const
{
    return g > 0 && minuteOfGroup(node, g) != minuteOfGroup(node, g - 1);
}

// Computes block k since the settling from the station, the tuning time and k alone, with no state
// of its own. Skipped blocks therefore cost nothing, and the same run always yields the same
// blocks.
void TSimV4l2Device::rdsBlock(const TNode &node, std::uint32_t kHz, std::uint64_t k,
                              std::uint16_t &word, std::uint8_t &flags) const
{
    // The broadcaster's cycle of nameCycle groups carries the whole name once, its four 0A
    // groups (one segment each) spread evenly through it; the groups between carry its
    // RadioText (2A), four characters a group. With groups between, a tuning comes in at an
    // arbitrary place of the cycle.
    const std::string name = simStationName(kHz) + "        ";
    // Must hold at least 52 characters: the last of the 13 segments reads up to index 4 * 12 + 3 =
    // 51.
    static constexpr char radioText[] = "Simulated programme on the air now, all day long     ";
    // The station's identity follows from its frequency: 101,700 kHz gives 1017, or 0x3F9, and so
    // 0x73F9. Stations within the same 100 kHz would share a code.
    const std::uint16_t pi = std::uint16_t(0x7000 | (kHz / 100 % 0x1000));
    const unsigned position = unsigned(k % 4);
    // The clock time (4A) comes at the start of every minute of the station's clock, as a
    // broadcaster sends it (it knows nothing of the tunings); it is sent between the groups of
    // the cycle, which it holds up by one group.
    const auto minuteOf = [&](std::uint64_t g) { return minuteOfGroup(node, g); };
    const auto isClock = [&](std::uint64_t g) { return clockGroup(node, g); };
    const std::uint64_t sinceTuning = k / 4;
    // Clock groups sent earlier are taken out of the count so that the cycle goes on where it
    // stopped. If group 100 is a clock group, group 99 has place 99 and group 101 has place 100.
    // Groups 0 and 1 cannot have one before them.
    const std::uint64_t clocksBefore =
        sinceTuning > 1 ? minuteOf(sinceTuning - 1) - minuteOf(0) : 0;
    const std::uint64_t inStream = sinceTuning - clocksBefore;
    const unsigned cycle = std::max(node.setup.nameCycle, 4u);
    // The offset is drawn from the tuning time, so it holds throughout a tuning and changes with
    // the next. A cycle of 4 is nothing but name groups and starts at its beginning.
    const std::uint64_t group = inStream + (cycle > 4 ? mixed(node.tunedUs) % cycle : 0);
    const unsigned inCycle = unsigned(group % cycle);
    bool nameGroup = false;
    unsigned segment = 0;
    // With name=26 the name's segments fall on places 0, 6, 13 and 19 of the cycle.
    for (unsigned s = 0; s < 4; ++s)
        if (inCycle == s * cycle / 4)
            nameGroup = true, segment = s;
    if (cycle == 4)
        segment = unsigned(group % 4);
    // The RadioText's segments follow each other in the groups between the name's, as a
    // broadcaster sends them.
    unsigned namesBefore = 0;
    for (unsigned s = 0; s < 4; ++s)
        namesBefore += s * cycle / 4 < inCycle ? 1 : 0;
    // Counts the text groups before this one, so that the name groups leave no hole in the text.
    // With a cycle of 26, group 33 is place 7 of the second cycle, with two name groups before it
    // there: 22 + 7 - 2 = 27, which is segment 1 of 13.
    const std::uint64_t textGroups = group / cycle * (cycle - 4) + inCycle - namesBefore;
    const unsigned textSegment = unsigned(textGroups % 13);
    if (isClock(sinceTuning)) {
        // Modified Julian Day and UTC hour and minute, three hours ahead locally.
        const std::uint64_t minute = minuteOf(sinceTuning);
        // 40587 is the Modified Julian Day of 1 January 1970, and 1440 the minutes in a day. Day
        // 20,000 gives 60,587.
        const std::uint32_t mjd = std::uint32_t(minute / 1440 + 40587);
        const unsigned hour = unsigned(minute / 60 % 24), inHour = unsigned(minute % 60);
        constexpr unsigned offsetHalfHours = 6;
        switch (position) {
        case 0:
            word = pi;
            break;
        case 1:
            // The day has 17 bits and does not fit one block: its top two go here and the other 15
            // into block C. The hour is split likewise, its highest bit at the end of C and the
            // other four at the start of D.
            word = std::uint16_t(rdsGroupB4A | (mjd >> 15 & 0x3));
            break;
        case 2:
            word = std::uint16_t((mjd & 0x7FFF) << 1 | hour >> 4);
            break;
        default:
            word = std::uint16_t((hour & 0xF) << 12 | inHour << 6 | offsetHalfHours);
            break;
        }
    } else {
        switch (position) {
        case 0:
            word = pi;
            break;
        case 1:
            // A name group brings two characters, both in block D; a text group brings four, in C
            // and D. The casts to uint8_t keep a character above 0x7F from spreading its sign into
            // the other byte.
            word = nameGroup ? std::uint16_t(rdsGroupB0A | segment)
                             : std::uint16_t(rdsGroupB2A | textSegment);
            break;
        case 2:
            word = nameGroup ? rdsBlockCAf
                             : std::uint16_t(std::uint8_t(radioText[4 * textSegment]) << 8 |
                                             std::uint8_t(radioText[4 * textSegment + 1]));
            break;
        default:
            word = nameGroup ? std::uint16_t(std::uint8_t(name[2 * segment]) << 8 |
                                             std::uint8_t(name[2 * segment + 1]))
                             : std::uint16_t(std::uint8_t(radioText[4 * textSegment + 2]) << 8 |
                                             std::uint8_t(radioText[4 * textSegment + 3]));
            break;
        }
    }
    // V4L2 numbers the blocks A to D as 0 to 3 in the low bits, which leaves the high ones for the
    // error flags.
    flags = std::uint8_t(position);
    // A fixed pattern, so a test knows in advance which blocks are hit. The lost block wins where
    // both conditions hold, as for k = 31.
    if (node.setup.rdsErrors && k % 7 == 3) {
        flags |= V4L2_RDS_BLOCK_ERROR;
        word = 0xFFFF;
    } else if (node.setup.rdsErrors && k % 5 == 1) {
        flags |= V4L2_RDS_BLOCK_CORRECTED;
    }
    // The draw depends on the block, the station and the tuning time, so a repeated run repeats
    // its errors. The last three digits decide whether the block is hit and the next digit how:
    // errors=20 hits about a fifth of the blocks, half of them garbled and flagged, half marked as
    // corrected with the word intact.
    const std::uint64_t draw = mixed(k ^ std::uint64_t(kHz) << 32 ^ node.tunedUs);
    if (draw % 1000 < node.setup.errorsPerMille) {
        if (draw / 1000 % 2 == 0) {
            flags |= V4L2_RDS_BLOCK_ERROR;
            word = std::uint16_t(word ^ mixed(draw));
        } else {
            flags |= V4L2_RDS_BLOCK_CORRECTED;
        }
    }
}

// Called after a tuning or a control change. Sound is on when no mute control holds it and the
// volume, if the receiver has one, is above 0.
void TSimV4l2Device::reportState(TNode &node)
{
    const bool sound =
        (!node.setup.mute || !node.state.muted) && (!node.setup.volume || node.state.volume > 0);
    if (node.state.tunings == 0)
        return; // nothing to tell before the first tuning
    const std::uint32_t kHz = tunedKHz(node);
    // The station within reach, as the capture device plays it.
    std::uint32_t station = 0;
    for (std::uint32_t at : stations)
        if (std::llabs(std::int64_t(at) - std::int64_t(kHz)) * 1000 <= captureHz)
            station = at;
    // The index comes from the node's address, so node has to be an element of nodes and not a
    // copy. An unplugged receiver keeps its soundGone.
    if (!node.unplugged)
        heard[std::size_t(&node - nodes.data())] = sound ? station : 0;
    // The trace gets changes only, while heard above is brought up to date each time. reportedOnce
    // lets the first report through even if its values equal the initial ones.
    if (node.reportedOnce && sound == node.soundReported && kHz == node.reportedKHz)
        return;
    node.reportedOnce = true;
    node.soundReported = sound;
    node.reportedKHz = kHz;
    line("card v4l2 freq %u sound %s", unsigned(kHz), sound ? "on" : "off");
}

// Takes printf's format and arguments and puts the simulated time in microseconds before them.
// Without a trace file it does nothing, and flushing after each line keeps the trace complete up
// to a crash.
void TSimV4l2Device::line(const char *format, ...)
{
    if (!trace)
        return;
    std::fprintf(trace, "%llu ", static_cast<unsigned long long>(clock.nowUs()));
    va_list args;
    va_start(args, format);
    std::vfprintf(trace, format, args);
    va_end(args);
    std::fputc('\n', trace);
    std::fflush(trace);
}
