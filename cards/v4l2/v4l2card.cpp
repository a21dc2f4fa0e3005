#include <cards/v4l2/v4l2card.h>

#include <cards/v4l2/v4l2device.h>
#include <radio/ports.h>
#include <radio/radiosetting.h>

#include <linux/videodev2.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

constexpr std::uint32_t bandLowKHz = 87000;
constexpr std::uint32_t bandHighKHz = 108000;
constexpr std::uint32_t gridKHz = 50;

/// The signal field runs from 0 to 65535. Devices that only know "station or not" report the
/// two ends; graded ones report a strength whose floor is well above 0 on many tuners, and give
/// a neighbour 50 kHz beside a strong station part of its signal. Half the scale separates
/// both: full scale passes, and a graded station counts on its own channel only.
constexpr std::int32_t stationSignal = 0x8000;
constexpr std::int32_t fullSignal = 0xFFFF;

/// The API names no time after which the signal of a new frequency can be read, and tuners
/// differ: after a tuning the signal is read every testGapMs until two readings in a row agree
/// (within signalAgreement), from settleMinMs on and for settleMaxMs at most.
constexpr unsigned settleMinMs = 40, settleMaxMs = 150;
constexpr std::int32_t signalAgreement = 0x0800;
/// Between station tests at one frequency, so that each reads a fresh signal.
constexpr unsigned testGapMs = 10;

/// After this many calls in a row fail with EIO, the device is tried no more than once in
/// eioRetryMs; every call in between fails at once.
constexpr int eioToBackOff = 3;
constexpr std::uint64_t eioRetryMs = 1000;

/// A read from the device's RDS buffer takes this many blocks at most. A driver hands out any
/// multiple of a block per read, as little as one: reads go on until it has nothing more, up
/// to what a few seconds of reception bring (about 46 blocks a second), so that a device that
/// never runs dry cannot hold the loop.
constexpr std::size_t rdsBlocksPerRead = 64;
constexpr int rdsReadsPerPump = 256;
constexpr std::size_t rdsBlockBytes = 3;

/// Interrupted ioctls are made again; a device that interrupts every one is given up on.
constexpr int interruptedRetries = 16;

/// Twice the frequency in Hz, exactly, for every unit.
std::uint64_t twiceHz(std::uint32_t value, TV4l2Card::Unit unit)
{
    switch (unit) {
    case TV4l2Card::unit1Hz:
        return std::uint64_t(value) * 2;
    case TV4l2Card::unit62_5Hz:
        return std::uint64_t(value) * 125;
    case TV4l2Card::unit62_5kHz:
        break;
    }
    return std::uint64_t(value) * 125000;
}

constexpr std::uint64_t twiceHzPerGrid = 2 * 1000 * gridKHz;

std::uint32_t saturated(std::uint64_t value)
{
    return std::uint32_t(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

/// The lowest grid frequency at or above the device frequency, and the highest at or below.
std::uint32_t gridAtOrAbove(std::uint32_t value, TV4l2Card::Unit unit)
{
    return saturated((twiceHz(value, unit) + twiceHzPerGrid - 1) / twiceHzPerGrid * gridKHz);
}

std::uint32_t gridAtOrBelow(std::uint32_t value, TV4l2Card::Unit unit)
{
    return saturated(twiceHz(value, unit) / twiceHzPerGrid * gridKHz);
}

TV4l2Card::Failure openFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a part of the path is no directory: no such node either
    case ENXIO:
    case ENODEV:
        return TV4l2Card::missing;
    case EACCES:
    case EPERM:
        return TV4l2Card::noPermission;
    case EBUSY:
        return TV4l2Card::busy;
    case EISDIR:
        return TV4l2Card::notRadio;
    default:
        return TV4l2Card::cannotOpen;
    }
}

} // namespace

TV4l2Card::TV4l2Card(TV4l2Device &aDevice) : device(aDevice)
{
    minFreq = bandLowKHz;
    maxFreq = bandHighKHz;
    step = gridKHz;
    port = 0;
}

std::uint32_t TV4l2Card::toDevice(std::uint32_t kHz, Unit aUnit)
{
    switch (aUnit) {
    case unit1Hz:
        return saturated(std::uint64_t(kHz) * 1000);
    case unit62_5Hz:
        return saturated(std::uint64_t(kHz) * 16);
    case unit62_5kHz:
        break;
    }
    return saturated((std::uint64_t(kHz) * 4 + 125) / 250);
}

std::uint32_t TV4l2Card::toGrid(std::uint32_t value, Unit aUnit)
{
    return saturated((twiceHz(value, aUnit) + twiceHzPerGrid / 2) / twiceHzPerGrid * gridKHz);
}

TRadioChoice TV4l2Card::pathFromEnvironment(std::string &path)
{
    path = defaultPath;
    const TRadioWords words = readRadio();
    if (!words.set)
        return radioNotSet;
    if (words.key != key)
        return radioOther;
    if (words.rest.empty())
        return radioNamed;
    // One word, a path: nothing more may follow it.
    if (words.rest[0] != '/' || !splitRadio(words.rest).rest.empty())
        return radioRefused;
    path = words.rest;
    return radioNamed;
}

int TV4l2Card::call(unsigned long request, void *arg)
{
    if (fd >= 0 && backingOff && device.nowMs() < nextTryMs)
        return -EIO;
    int result = -ENODEV;
    for (int i = 0; fd >= 0 && i < interruptedRetries; ++i) {
        result = device.ioctl(fd, request, arg);
        if (result != -EINTR)
            break;
    }
    if (result == -ENODEV || result == -ENXIO)
        lose(-result);
    if (result == -EIO) {
        // A hardware error now and then is the device's; one call after another is a device
        // that no longer works, which is not asked several times a second for the whole run.
        if (++eioInRow >= eioToBackOff)
            backingOff = true;
        if (backingOff)
            nextTryMs = device.nowMs() + eioRetryMs;
    } else if (result >= 0) {
        eioInRow = 0;
        backingOff = false;
    }
    return result;
}

void TV4l2Card::lose(int error)
{
    if (fd >= 0)
        device.close(fd);
    fd = -1;
    why = {vanished, error, nodePath};
}

int TV4l2Card::detect()
{
    std::string chosen;
    switch (pathFromEnvironment(chosen)) {
    case radioOther:
        why = notNamed;
        return 1;
    case radioRefused:
        why = badRadio;
        return 1;
    case radioNotSet:
    case radioNamed:
        break;
    }
    nodePath = chosen;
    why = {};

    fd = device.open(nodePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = {openFailure(-fd), -fd, nodePath};
        fd = -1;
        return 1;
    }
    auto fail = [this](Failure failure, int error) {
        if (fd >= 0)
            device.close(fd);
        fd = -1;
        why = {failure, error, nodePath};
        return 1;
    };
    auto failedCall = [&](int result) {
        return fail(result == -ENODEV || result == -ENXIO ? missing : notRadio, -result);
    };

    v4l2_capability cap{};
    if (int r = call(VIDIOC_QUERYCAP, &cap); r < 0)
        return failedCall(r);
    // The driver's name of the card, for the user: printable ASCII only, the rest as '?'.
    cardName.clear();
    for (std::size_t i = 0; i < sizeof cap.card && cap.card[i]; ++i)
        cardName += cap.card[i] >= 0x20 && cap.card[i] < 0x7F ? char(cap.card[i]) : '?';
    while (!cardName.empty() && cardName.back() == ' ')
        cardName.pop_back();
    const std::uint32_t caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // A transmitter has a modulator in place of the tuner. A node may have both (the API allows
    // it, and a driver without DEVICE_CAPS lists those of all its nodes): its tuner is tuner 0.
    if (!(caps & V4L2_CAP_RADIO) || !(caps & V4L2_CAP_TUNER))
        return fail(notRadio, 0);

    v4l2_tuner tuner{};
    tuner.index = 0;
    if (int r = call(VIDIOC_G_TUNER, &tuner); r < 0)
        return failedCall(r);
    if (tuner.type != V4L2_TUNER_RADIO)
        return fail(notRadio, 0);
    unit = (tuner.capability & V4L2_TUNER_CAP_1HZ)   ? unit1Hz
           : (tuner.capability & V4L2_TUNER_CAP_LOW) ? unit62_5Hz
                                                     : unit62_5kHz;

    // The FM band: the band of the tuner that covers all of 87-108 MHz most narrowly, else the
    // one that covers most of it; without bands, the tuner's whole range.
    std::uint32_t low = gridAtOrAbove(tuner.rangelow, unit);
    std::uint32_t high = gridAtOrBelow(tuner.rangehigh, unit);
    if (tuner.capability & V4L2_TUNER_CAP_FREQ_BANDS) {
        bool found = false;
        std::uint32_t bestCover = 0, bestSpan = 0;
        for (std::uint32_t index = 0; index < 64; ++index) {
            v4l2_frequency_band band{};
            band.tuner = 0;
            band.type = V4L2_TUNER_RADIO;
            band.index = index;
            if (call(VIDIOC_ENUM_FREQ_BANDS, &band) < 0)
                break;
            if (!(band.modulation & V4L2_BAND_MODULATION_FM))
                continue;
            const std::uint32_t bandLow = gridAtOrAbove(band.rangelow, unit);
            const std::uint32_t bandHigh = gridAtOrBelow(band.rangehigh, unit);
            const std::uint32_t from = std::max(bandLow, bandLowKHz);
            const std::uint32_t to = std::min(bandHigh, bandHighKHz);
            const std::uint32_t cover = to > from ? to - from : 0;
            const std::uint32_t span = bandHigh > bandLow ? bandHigh - bandLow : 0;
            if (cover == 0)
                continue;
            if (!found || cover > bestCover || (cover == bestCover && span < bestSpan)) {
                found = true;
                bestCover = cover;
                bestSpan = span;
                low = bandLow;
                high = bandHigh;
            }
        }
        if (fd < 0)
            return fail(missing, why.error());
    }
    minFreq = std::max(low, bandLowKHz);
    maxFreq = std::min(high, bandHighKHz);
    if (minFreq >= maxFreq)
        return fail(noFmBand, 0);

    // The controls the card is muted with; a control that is disabled or read-only is none.
    auto control = [this](std::uint32_t id, v4l2_queryctrl &q) {
        q = v4l2_queryctrl{};
        q.id = id;
        return call(VIDIOC_QUERYCTRL, &q) >= 0 &&
               !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY));
    };
    v4l2_queryctrl q{};
    hasMute = control(V4L2_CID_AUDIO_MUTE, q);
    hasVolume = control(V4L2_CID_AUDIO_VOLUME, q);
    if (hasVolume) {
        volumeMin = q.minimum;
        volumeMax = q.maximum;
        volumeDefault = q.default_value;
    }
    // RDS blocks come by read only where the tuner hands them out raw.
    hasRds = (caps & V4L2_CAP_RDS_CAPTURE) && (tuner.capability & V4L2_TUNER_CAP_RDS) &&
             (!(tuner.capability & V4L2_TUNER_CAP_RDS_CONTROLS) ||
              (tuner.capability & V4L2_TUNER_CAP_RDS_BLOCK_IO));
    if (hasRds && control(V4L2_CID_RDS_RECEPTION, q)) {
        v4l2_control on{V4L2_CID_RDS_RECEPTION, 1};
        call(VIDIOC_S_CTRL, &on);
    }
    canTellStereo = (tuner.capability & V4L2_TUNER_CAP_STEREO) != 0;
    if (fd < 0)
        return fail(missing, why.error());
    return 0;
}

int TV4l2Card::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    if (fd < 0 || !tuneDevice(kHz))
        return 2;
    peakCheckedKHz = 0;
    if (unmuteOwed)
        setMuted(false);

    // The device takes the nearest frequency it can; the grid frequency asked for stands while
    // that lies within half a grid step of it (which rounding to the device's unit always
    // does), so that stepping never drifts. Anything else is what the device chose.
    v4l2_frequency got{};
    got.tuner = 0;
    got.type = V4L2_TUNER_RADIO;
    const int r = call(VIDIOC_G_FREQUENCY, &got);
    if (fd < 0)
        return 2;
    curFreq = kHz;
    if (r >= 0) {
        const std::uint64_t took = twiceHz(got.frequency, unit);
        const std::uint64_t asked = std::uint64_t(kHz) * 2000;
        const std::uint64_t distance = took > asked ? took - asked : asked - took;
        if (distance > twiceHzPerGrid / 2)
            curFreq = std::clamp(toGrid(got.frequency, unit), minFreq, maxFreq);
    }
    return 0;
}

bool TV4l2Card::tuneDevice(std::uint32_t kHz)
{
    v4l2_frequency f{};
    f.tuner = 0;
    f.type = V4L2_TUNER_RADIO;
    f.frequency = toDevice(kHz, unit);
    if (call(VIDIOC_S_FREQUENCY, &f) < 0)
        return false;
    settled = false;

    // What came before the tuning belongs to the station left behind.
    rds.reset();
    rdsLeftCount = 0;
    if (hasRds) {
        unsigned char discard[rdsBlocksPerRead * rdsBlockBytes];
        // All of it, however little each read hands out.
        for (int i = 0; i < rdsReadsPerPump && fd >= 0; ++i)
            if (device.read(fd, discard, sizeof discard) <= 0)
                break;
    }
    return true;
}

std::uint32_t TV4l2Card::frequency()
{
    return curFreq;
}

bool TV4l2Card::settle()
{
    if (settled)
        return true;
    settled = true;
    // A tuner's signal meter rises for a while after a tuning, some for longer than others:
    // the reading counts once it stands.
    unsigned waited = settleMinMs - testGapMs;
    waitMs(waited);
    v4l2_tuner tuner;
    if (!readTuner(tuner))
        return false;
    std::int32_t previous = tuner.signal;
    while (waited < settleMaxMs) {
        waitMs(testGapMs);
        waited += testGapMs;
        if (!readTuner(tuner))
            return false;
        if (std::abs(tuner.signal - previous) <= signalAgreement)
            break;
        previous = tuner.signal;
    }
    return true;
}

bool TV4l2Card::peaksHere(std::int32_t signal)
{
    if (peakCheckedKHz == curFreq)
        return peakFound;
    // A graded tuner gives the channels beside a strong station part of its signal, above half
    // the scale on some: the station is where the reading peaks. Each neighbour is tuned and
    // read as a seek step would be, then the card comes back.
    const std::uint32_t here = curFreq;
    bool peak = true;
    for (const std::uint32_t beside : {here - gridKHz, here + gridKHz}) {
        if (beside < minFreq || beside > maxFreq || !peak)
            continue;
        if (!tuneDevice(beside))
            break;
        v4l2_tuner tuner;
        if (!settle())
            continue;
        if (readTuner(tuner) && tuner.signal > signal)
            peak = false;
    }
    if (fd >= 0 && tuneDevice(here))
        settle();
    peakCheckedKHz = here;
    peakFound = peak;
    return peak;
}

bool TV4l2Card::readTuner(v4l2_tuner &tuner)
{
    tuner = v4l2_tuner{};
    tuner.index = 0;
    return call(VIDIOC_G_TUNER, &tuner) >= 0;
}

int TV4l2Card::isTuned()
{
    if (fd < 0)
        return 0;
    if (settled)
        waitMs(testGapMs);
    if (!settle())
        return 0;
    if (unmuteOwed)
        setMuted(false);
    v4l2_tuner tuner;
    if (!readTuner(tuner))
        return 0;
    pumpRds();
    lastSignal = tuner.signal;
    if (lastSignal > 0 && lastSignal < fullSignal)
        graded = true;
    return lastSignal >= stationSignal ? 1 : 0;
}

int TV4l2Card::seekTest()
{
    if (isTuned() == 0)
        return 0;
    return !graded || peaksHere(lastSignal) ? 1 : 0;
}

int TV4l2Card::signalStrength()
{
    if (fd < 0 || !settle())
        return -1;
    v4l2_tuner tuner;
    if (!readTuner(tuner))
        return -1;
    const std::int32_t signal = std::clamp(tuner.signal, 0, fullSignal);
    return (signal * 100 + fullSignal / 2) / fullSignal;
}

int TV4l2Card::stereo()
{
    if (fd < 0 || !canTellStereo || !settle())
        return -1;
    v4l2_tuner tuner;
    if (!readTuner(tuner))
        return -1;
    const bool mono = tuner.rxsubchans & V4L2_TUNER_SUB_MONO;
    const bool both = tuner.rxsubchans & V4L2_TUNER_SUB_STEREO;
    if (both && mono)
        return -1; // the tuner cannot tell
    return both ? 1 : 0;
}

void TV4l2Card::pumpRds()
{
    if (!hasRds || (backingOff && device.nowMs() < nextTryMs))
        return;
    unsigned char buffer[rdsBlocksPerRead * rdsBlockBytes];
    for (int i = 0; i < rdsReadsPerPump && fd >= 0; ++i) {
        std::memcpy(buffer, rdsLeft, rdsLeftCount);
        const std::size_t room = sizeof buffer - rdsLeftCount;
        const long n = device.read(fd, buffer + rdsLeftCount, room);
        if (n == -ENODEV || n == -ENXIO) {
            lose(int(-n));
            return;
        }
        if (n <= 0)
            break; // nothing waiting (EAGAIN), or a failure the next call may not have
        const std::size_t total = rdsLeftCount + std::min(std::size_t(n), room);
        std::size_t at = 0;
        for (; at + rdsBlockBytes <= total; at += rdsBlockBytes) {
            const std::uint16_t word = std::uint16_t(buffer[at + 1] << 8 | buffer[at]);
            const unsigned id = buffer[at + 2] & V4L2_RDS_BLOCK_MSK;
            const std::uint8_t flags = buffer[at + 2];
            const TRdsDecoder::Quality quality =
                (flags & V4L2_RDS_BLOCK_ERROR)       ? TRdsDecoder::uncorrectable
                : (flags & V4L2_RDS_BLOCK_CORRECTED) ? TRdsDecoder::corrected
                                                     : TRdsDecoder::errorFree;
            // Ids A-D and C' map onto the decoder's blocks in this order; the others
            // (V4L2_RDS_BLOCK_INVALID and the unused ids) carry nothing.
            const bool known = id <= V4L2_RDS_BLOCK_C_ALT;
            static constexpr TRdsDecoder::Block blocks[] = {
                TRdsDecoder::blockA, TRdsDecoder::blockB, TRdsDecoder::blockC, TRdsDecoder::blockD,
                TRdsDecoder::blockCPrime};
            rds.putBlock(known ? blocks[id] : TRdsDecoder::blockA, word,
                         known ? quality : TRdsDecoder::uncorrectable);
        }
        rdsLeftCount = total - at;
        std::memcpy(rdsLeft, buffer + at, rdsLeftCount);
    }
    if (std::string name = rds.ps(); !name.empty())
        names[curFreq] = std::move(name);
    if (std::string text = rds.radioText(); !text.empty())
        texts[curFreq] = std::move(text);
}

std::string TV4l2Card::rdsName()
{
    if (fd >= 0)
        pumpRds();
    const auto found = names.find(curFreq);
    return found == names.end() ? std::string() : found->second;
}

int TV4l2Card::stuckMuted()
{
    return unmuteOwed ? 1 : 0;
}

int TV4l2Card::receivesRds()
{
    return fd >= 0 && hasRds ? 1 : 0;
}

long TV4l2Card::rdsBlocks()
{
    if (fd < 0 || !hasRds)
        return -1;
    pumpRds();
    return long(rds.blocksIn());
}

int TV4l2Card::newsDescriptor()
{
    // RDS keeps coming once the name is there: then the station tests read it, and the loop is
    // not woken for every block.
    if (fd < 0 || !hasRds || names.count(curFreq) != 0 || backingOff)
        return -1; // (a failing device is not read between its retries)
    return device.pollDescriptor(fd);
}

int TV4l2Card::takeNews()
{
    if (fd < 0 || !hasRds)
        return 0;
    pumpRds();
    const auto name = names.find(curFreq);
    const auto text = texts.find(curFreq);
    std::string now = name == names.end() ? std::string() : name->second;
    now += '\n';
    now += text == texts.end() ? std::string() : text->second;
    if (now == toldName)
        return 0;
    toldName = std::move(now);
    return 1;
}

std::string TV4l2Card::rdsText()
{
    if (fd >= 0)
        pumpRds();
    const auto found = texts.find(curFreq);
    return found == texts.end() ? std::string() : found->second;
}

TRdsDetails TV4l2Card::rdsDetails()
{
    TRdsDetails details;
    if (fd < 0)
        return details;
    pumpRds();
    details.pi = rds.pi();
    details.pty = rds.pty();
    details.tp = rds.tp();
    details.ta = rds.ta();
    details.clock = rds.clock();
    v4l2_tuner tuner;
    if (settle() && readTuner(tuner))
        details.driverSignal = std::clamp(tuner.signal, 0, fullSignal);
    return details;
}

void TV4l2Card::setMuted(bool muted)
{
    if (sound)
        sound->setMuted(muted);
    if (fd < 0)
        return;
    // An unmute the device refuses (a driver's EIO at the end of a seek) is owed: it is tried
    // again at the next tuning and station test, and the indicator says the sound is off.
    unmuteOwed = false;
    if (hasMute) {
        v4l2_control c{V4L2_CID_AUDIO_MUTE, muted ? 1 : 0};
        unmuteOwed = call(VIDIOC_S_CTRL, &c) < 0 && !muted && fd >= 0;
        return;
    }
    if (!hasVolume)
        return; // the device has no way to silence itself
    v4l2_control c{V4L2_CID_AUDIO_VOLUME, 0};
    if (muted) {
        if (call(VIDIOC_G_CTRL, &c) >= 0 && c.value > volumeMin)
            volumeBeforeMute = c.value;
        c.value = volumeMin;
        call(VIDIOC_S_CTRL, &c);
        return;
    }
    if (volumeBeforeMute < 0) {
        // Not turned down by us: leave a volume that can be heard, lift one that cannot.
        if (call(VIDIOC_G_CTRL, &c) < 0 || c.value > volumeMin)
            return;
        volumeBeforeMute = volumeDefault > volumeMin ? volumeDefault : volumeMax;
    }
    c.value = volumeBeforeMute;
    if (call(VIDIOC_S_CTRL, &c) >= 0)
        volumeBeforeMute = -1;
    else
        unmuteOwed = fd >= 0;
}

void TV4l2Card::mute()
{
    setMuted(true);
}

void TV4l2Card::unmute()
{
    setMuted(false);
}

std::string TV4l2Card::description()
{
    std::string text = "V4L2 " + nodePath;
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    if (!cardName.empty())
        text += " (" + cardName + ")";
    return text;
}
