#include <cards/rtlsdr/syntheticband.h>

#include <cards/rtlsdr/rdsblocksync.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double deviationHz = 75000;
constexpr double pilotHz = 19000;
constexpr double rdsBitRate = 1187.5;
// Shares of full deviation, as broadcasters run them.
constexpr double audioShare = 0.9;
constexpr double pilotShare = 0.09;
constexpr double rdsShare = 0.03;
/// Quantiser steps per unit of amplitude: a station of level 0 dB fills about a fifth of the
/// converter's range, as a stick's gain leaves it on a strong station. Where the stations in
/// the stick's passband add up to more than that, its gain control turns down until their sum
/// has the level of one such station, so that the converter clips no more than on a real stick.
constexpr double quantiserGain = 40;
constexpr std::size_t gaussianSize = 1 << 16;

std::uint64_t nextRandom(std::uint64_t &state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

/// The four blocks of a group as 104 bits, each block with its checkword and offset word.
void groupBits(const std::uint16_t (&data)[4], std::array<std::uint8_t, 104> &bits)
{
    const std::uint16_t offset[4] = {rdsOffsetA, rdsOffsetB, rdsOffsetC, rdsOffsetD};
    for (int b = 0; b < 4; ++b) {
        const std::uint32_t block =
            (std::uint32_t(data[b]) << 10) | std::uint32_t(rdsCheckBits(data[b]) ^ offset[b]);
        for (int i = 25; i >= 0; --i)
            bits[std::size_t(26 * b + 25 - i)] = std::uint8_t((block >> i) & 1);
    }
}

/// The end of a RadioText shorter than its 64 characters.
constexpr char textEnd = 0x0D;

/// A station's RDS groups one after the other, in its order, with the clock time at the start
/// of each minute of the band's clock in place of the group due.
struct TGroupStream {
    const TSynthStation &st;
    std::string name, text; ///< padded to whole segments
    unsigned textSegments = 0;
    std::uint64_t groups = 0; ///< groups begun since the band's start
    std::size_t orderAt = 0;
    unsigned nameSegment = 0, textSegment = 0;
    std::int64_t clockStart = TSyntheticBand::defaultClockStart;
    std::int64_t lastMinute = 0;

    explicit TGroupStream(const TSynthStation &s) : st(s), name(s.ps)
    {
        name.resize(8, ' ');
        text = s.text.substr(0, 64);
        if (!text.empty() && text.size() < 64)
            text += textEnd;
        textSegments = unsigned((text.size() + 3) / 4);
        text.resize(4 * textSegments, ' ');
        setClockStart(clockStart);
    }

    void setClockStart(std::int64_t utcSeconds)
    {
        clockStart = utcSeconds;
        lastMinute = minuteOf(groups);
    }

    /// The minute (since 1970) in which group number g begins.
    std::int64_t minuteOf(std::uint64_t g) const
    {
        const double seconds = double(g) * 104 / rdsBitRate;
        return (clockStart + std::int64_t(std::floor(seconds))) / 60;
    }

    void next(std::array<std::uint8_t, 104> &bits)
    {
        const std::uint16_t head = std::uint16_t(st.pty << 5);
        std::uint16_t data[4] = {st.pi, 0, 0, 0};
        const std::int64_t minute = minuteOf(groups++);
        if (st.clock && minute != lastMinute) {
            lastMinute = minute;
            // Modified Julian Day, UTC hour and minute, and the local offset.
            const std::uint32_t mjd = std::uint32_t(minute / 1440 + 40587);
            const unsigned hour = unsigned(minute / 60 % 24), inHour = unsigned(minute % 60);
            const unsigned offset = unsigned(std::abs(st.clockOffsetHalfHours));
            data[1] = std::uint16_t(4 << 12 | head | (mjd >> 15 & 0x3));
            data[2] = std::uint16_t((mjd & 0x7FFF) << 1 | hour >> 4);
            data[3] = std::uint16_t((hour & 0xF) << 12 | inHour << 6 |
                                    (st.clockOffsetHalfHours < 0 ? 0x20 : 0) | offset);
            groupBits(data, bits);
            return;
        }
        const char type = st.order.empty() ? '0' : st.order[orderAt++ % st.order.size()];
        if (type == '0') {
            const unsigned segment = nameSegment++ % 4;
            data[1] = std::uint16_t(head | 0x0008 | segment); // 0A, music, segment address
            data[2] = 0xCDCD;                                 // no alternative frequencies
            data[3] = std::uint16_t(std::uint8_t(name[2 * segment]) << 8 |
                                    std::uint8_t(name[2 * segment + 1]));
        } else if (type == '2' && textSegments > 0) {
            const unsigned segment = textSegment++ % textSegments;
            const char *chars = text.data() + 4 * segment;
            data[1] = std::uint16_t(2 << 12 | head | segment); // 2A, text flag A
            data[2] = std::uint16_t(std::uint8_t(chars[0]) << 8 | std::uint8_t(chars[1]));
            data[3] = std::uint16_t(std::uint8_t(chars[2]) << 8 | std::uint8_t(chars[3]));
        } else {
            // A group the tuner does not read (1A for a RadioText not sent).
            const int groupType = type == '2' ? 1 : type - '0';
            data[1] = std::uint16_t(groupType << 12 | head);
        }
        groupBits(data, bits);
    }
};

bool printableText(const std::string &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::uint8_t(c) >= 0x20 && std::uint8_t(c) != 0x7F; });
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// One "key=value" attribute after a station's name; false when it is malformed.
bool parseRdsAttribute(const std::string &attribute, TSynthStation &s)
{
    const std::size_t equals = attribute.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string key = trimmed(attribute.substr(0, equals));
    const std::string value = attribute.substr(equals + 1);
    const std::string word = trimmed(value);
    char *end = nullptr;
    if (key == "text") {
        s.text = trimmed(value);
        return !s.text.empty() && s.text.size() <= 64 && printableText(s.text);
    }
    if (key == "pty") {
        const long pty = std::strtol(word.c_str(), &end, 10);
        s.pty = int(pty);
        return !word.empty() && *end == '\0' && std::isdigit(std::uint8_t(word[0])) && pty <= 31;
    }
    if (key == "order") {
        s.order = word;
        return !word.empty() && word.size() <= maxRdsOrder && word.find('0') != std::string::npos &&
               word.find_first_not_of("012356789") == std::string::npos;
    }
    if (key == "ct") {
        if (word == "off") {
            s.clock = false;
            return true;
        }
        const double hours = std::strtod(word.c_str(), &end);
        const double halves = hours * 2;
        s.clock = true;
        s.clockOffsetHalfHours = int(std::lround(halves));
        return !word.empty() && *end == '\0' && std::fabs(halves) <= 31 &&
               halves == std::floor(halves) && word.find_first_of("eEnNxX") == std::string::npos;
    }
    return false;
}

} // namespace

struct TSyntheticBand::TTransmitter {
    TSynthStation st;
    double amplitude;
    double leftPhase = 0, rightPhase = 0, pilotPhase = 0; // cycles
    double leftPrev = 0, rightPrev = 0;                   // pre-emphasis inputs
    double carrierPhase = 0;                              // radians
    bool rds;                                             // the station sends RDS
    TGroupStream groups{st};
    std::array<std::uint8_t, 104> groupBits{}; // the data bits of the group being sent
    std::size_t bitInGroup = 104;              // the next of them; 104: a new group is due
    double bitPosition = 0;                    // bits since the start, fractional
    int level = 1; // the differentially encoded bit being sent, +1 or -1

    explicit TTransmitter(const TSynthStation &s)
        : st(s), amplitude(std::pow(10.0, s.levelDb / 20)), rds(!s.ps.empty())
    {
    }

    /// Advances time by count samples at rate without producing them.
    void skip(std::uint64_t count, std::uint32_t samplesPerSecond)
    {
        const double seconds = double(count) / samplesPerSecond;
        leftPhase = std::fmod(leftPhase + st.leftHz * seconds, 1.0);
        rightPhase = std::fmod(rightPhase + st.rightHz * seconds, 1.0);
        pilotPhase = std::fmod(pilotPhase + pilotHz * seconds, 1.0);
        advanceBits(rdsBitRate * seconds);
    }

    void advanceBits(double bits)
    {
        bitPosition += bits;
        while (bitPosition >= 1.0) {
            bitPosition -= 1.0;
            if (rds) {
                if (bitInGroup == groupBits.size()) {
                    groups.next(groupBits);
                    bitInGroup = 0;
                }
                if (groupBits[bitInGroup++])
                    level = -level;
            }
        }
    }

    /// The multiplex signal at the current time, in shares of full deviation; then steps time.
    double multiplex(std::uint32_t samplesPerSecond, double emphasis)
    {
        const double left = st.toneLevel * std::sin(twoPi * leftPhase);
        const double right = st.rightHz > 0 ? st.toneLevel * std::sin(twoPi * rightPhase) : 0;
        // Pre-emphasis, the transmitter's inverse of the receiver's de-emphasis.
        const double l = (left - emphasis * leftPrev) / (1 - emphasis);
        const double r = (right - emphasis * rightPrev) / (1 - emphasis);
        leftPrev = left;
        rightPrev = right;
        const double pilot = std::sin(twoPi * pilotPhase);
        double m;
        if (st.stereo) {
            const double subcarrier = std::sin(2 * twoPi * pilotPhase);
            m = audioShare * ((l + r) / 2 + (l - r) / 2 * subcarrier) + pilotShare * pilot;
        } else {
            m = audioShare * (l + r) / 2;
        }
        if (rds) {
            // Biphase: each bit is one period of a sine whose sign is the encoded bit, on a
            // carrier at three times the pilot.
            const double symbol = level * std::sin(twoPi * bitPosition);
            m += rdsShare * symbol * std::sin(3 * twoPi * pilotPhase);
        }
        const double seconds = 1.0 / samplesPerSecond;
        leftPhase += st.leftHz * seconds;
        leftPhase -= std::floor(leftPhase);
        rightPhase += st.rightHz * seconds;
        rightPhase -= std::floor(rightPhase);
        pilotPhase += pilotHz * seconds;
        pilotPhase -= std::floor(pilotPhase);
        advanceBits(rdsBitRate * seconds);
        return m;
    }
};

TSyntheticBand::TSyntheticBand(std::vector<TSynthStation> aStations, double aNoiseCnrDb,
                               std::uint64_t seed)
    : list(std::move(aStations)), random(seed * 0x9E3779B97F4A7C15ull + 1)
{
    for (const TSynthStation &s : list)
        transmitters.push_back(new TTransmitter(s));
    // Noise power per rail for the given CNR of a unit carrier in 200 kHz is set per tuning
    // from the sample rate; here the unit Gaussian table.
    noiseSigma = std::pow(10.0, -aNoiseCnrDb / 10);
    gaussian.resize(gaussianSize);
    std::uint64_t r = random;
    for (std::size_t i = 0; i < gaussianSize; i += 2) {
        const double u1 = (double(nextRandom(r) >> 11) + 1) / 9007199254740993.0;
        const double u2 = double(nextRandom(r) >> 11) / 9007199254740992.0;
        const double radius = std::sqrt(-2 * std::log(u1));
        gaussian[i] = float(radius * std::cos(twoPi * u2));
        gaussian[i + 1] = float(radius * std::sin(twoPi * u2));
    }
    random = r;
}

TSyntheticBand::~TSyntheticBand()
{
    for (TTransmitter *t : transmitters)
        delete t;
}

std::vector<TSynthStation> TSyntheticBand::stationsFor(const std::vector<std::uint32_t> &kHz,
                                                       const std::vector<TSynthStation> &names)
{
    std::vector<TSynthStation> out;
    for (std::size_t i = 0; i < kHz.size(); ++i) {
        TSynthStation s;
        s.kHz = kHz[i];
        s.leftHz = toneHz(i);
        s.rightHz = toneHz(i) + 500;
        s.pi = std::uint16_t(0xC000 + i);
        for (const TSynthStation &n : names)
            if (n.kHz == s.kHz) {
                s.ps = n.ps;
                s.text = n.text;
                s.pty = n.pty;
                s.order = n.order;
                s.clock = n.clock;
                s.clockOffsetHalfHours = n.clockOffsetHalfHours;
            }
        out.push_back(s);
    }
    return out;
}

void TSyntheticBand::tune(std::uint32_t centreHz, std::uint32_t sampleRate)
{
    centre = centreHz;
    rate = sampleRate;
    double power = 0;
    for (const TTransmitter *t : transmitters)
        if (std::fabs(double(t->st.kHz) * 1000 - double(centre)) < rate / 2.0)
            power += t->amplitude * t->amplitude;
    gain = quantiserGain / std::max(1.0, std::sqrt(power));
}

void TSyntheticBand::generate(std::uint8_t *out, std::size_t count)
{
    // sigma^2 = P * fs / (2 * CNR * 200 kHz) per rail for a unit carrier (P = 1).
    const float sigma = float(std::sqrt(noiseSigma * rate / (2 * 200e3)));
    std::vector<std::complex<float>> sum(count);
    for (TTransmitter *t : transmitters) {
        const double emphasis = std::exp(-1 / (t->st.emphasisUs * 1e-6 * rate));
        const double offset = double(t->st.kHz) * 1000 + t->st.offsetHz - double(centre);
        // Only what the stick's filters pass reaches the converter.
        if (std::fabs(offset) >= rate / 2.0) {
            t->skip(count, rate);
            continue;
        }
        const double step = twoPi / rate;
        for (std::size_t n = 0; n < count; ++n) {
            const double m = t->multiplex(rate, emphasis);
            t->carrierPhase += step * (offset + deviationHz * m);
            if (t->carrierPhase > twoPi)
                t->carrierPhase -= twoPi;
            else if (t->carrierPhase < 0)
                t->carrierPhase += twoPi;
            sum[n] += std::complex<float>(float(t->amplitude * std::cos(t->carrierPhase)),
                                          float(t->amplitude * std::sin(t->carrierPhase)));
        }
    }
    std::uint64_t r = random;
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint64_t draw = nextRandom(r);
        const float i = sum[n].real() + sigma * gaussian[draw >> 48];
        const float q0 = sum[n].imag() + sigma * gaussian[(draw >> 16) & (gaussianSize - 1)];
        const float q = qFromQ * q0 + qFromI * i;
        const auto quantise = [g = float(gain)](float v, float offset) {
            const float level = std::clamp(127.5f * (1 + offset) + g * v, 0.0f, 255.0f);
            return std::uint8_t(level + 0.5f > 255 ? 255 : level + 0.5f);
        };
        out[2 * n] = quantise(i, dc.real());
        out[2 * n + 1] = quantise(q, dc.imag());
    }
    random = r;
    sampleClock += count;
}

void TSyntheticBand::setClockStart(std::int64_t utcSeconds)
{
    for (TTransmitter *t : transmitters)
        t->groups.setClockStart(utcSeconds);
}

void TSyntheticBand::setIqImbalance(double gainError, double phaseDegrees)
{
    const double phase = phaseDegrees * twoPi / 360;
    qFromQ = float((1 + gainError) * std::cos(phase));
    qFromI = float((1 + gainError) * std::sin(phase));
}

bool parseSynthNames(const char *text, std::vector<TSynthStation> &names, std::string &badItem)
{
    names.clear();
    std::string all = text ? text : "";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(start, end - start);
        start = end + 1;
        const auto first = item.find_first_not_of(' ');
        if (first == std::string::npos) {
            if (end == all.size() && names.empty() &&
                all.find_first_not_of(' ') == std::string::npos)
                break;
            badItem = item;
            return false;
        }
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        // The station and its name, then its attributes.
        std::size_t semicolon = item.find(';');
        const std::string head = trimmed(item.substr(0, semicolon));
        const std::size_t equals = head.find('=');
        char *after = nullptr;
        const double mhz = equals == std::string::npos ? 0 : std::strtod(head.c_str(), &after);
        const std::string name = equals == std::string::npos ? "" : head.substr(equals + 1);
        if (equals == std::string::npos || after != head.c_str() + equals || !(mhz >= 50) ||
            mhz > 200 || name.empty() || name.size() > 8 || !printableText(name)) {
            badItem = item;
            return false;
        }
        TSynthStation station;
        if (semicolon != std::string::npos &&
            !parseSynthAttributes(item.substr(semicolon + 1), station)) {
            badItem = item;
            return false;
        }
        station.kHz = std::uint32_t(std::lround(mhz * 1000));
        station.ps = name;
        names.push_back(station);
        if (end == all.size())
            break;
    }
    return true;
}

bool parseSynthAttributes(const std::string &attributes, TSynthStation &station)
{
    if (attributes.empty())
        return true;
    std::size_t from = 0;
    while (true) {
        const std::size_t semicolon = attributes.find(';', from);
        if (!parseRdsAttribute(attributes.substr(from, semicolon - from), station))
            return false;
        if (semicolon == std::string::npos)
            return true;
        from = semicolon + 1;
    }
}

TSyntheticSource::TSyntheticSource(std::vector<TSynthStation> stations, double noiseCnrDb,
                                   bool realTime)
    : band(std::move(stations), noiseCnrDb), paced(realTime)
{
}

bool TSyntheticSource::tune(std::uint32_t centreHz, std::uint32_t sampleRate)
{
    if (sampleRate != band.sampleRate()) {
        startNs = 0;
        delivered = 0;
    }
    band.tune(centreHz, sampleRate);
    return true;
}

std::size_t TSyntheticSource::read(std::uint8_t *buffer, std::size_t size)
{
    if (cancelled || gone)
        return 0;
    // At most 8 ms of samples per read, as a stick's transfers come.
    const std::size_t count = std::min<std::size_t>(size / 2, band.sampleRate() / 125);
    if (paced) {
        using namespace std::chrono;
        const std::int64_t now =
            duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        if (startNs == 0)
            startNs = now;
        const std::int64_t due =
            startNs + std::int64_t((delivered + count) * 1000000000ull / band.sampleRate());
        // Behind by more than a second (the reader stalled): start the schedule again.
        if (now - due > 1000000000)
            startNs = now, delivered = 0;
        else if (due > now)
            std::this_thread::sleep_for(nanoseconds(due - now));
    }
    band.generate(buffer, count);
    delivered += count;
    return cancelled || gone ? 0 : 2 * count;
}

void TSyntheticSource::cancel()
{
    cancelled = true;
}

TSourceReport TSyntheticSource::problem() const
{
    return gone ? TSourceReport(TSourceProblem::lost) : TSourceReport();
}
