#include <cards/rtlsdr/syntheticband.h>

#include <cards/rtlsdr/rdsblocksync.h>

#include <algorithm>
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

/// The 104 bits of a group of the four blocks' data words.
void appendBlocks(std::vector<std::uint8_t> &bits, const std::uint16_t (&data)[4])
{
    const std::uint16_t offset[4] = {rdsOffsetA, rdsOffsetB, rdsOffsetC, rdsOffsetD};
    for (int b = 0; b < 4; ++b) {
        const std::uint32_t block =
            (std::uint32_t(data[b]) << 10) | std::uint32_t(rdsCheckBits(data[b]) ^ offset[b]);
        for (int i = 25; i >= 0; --i)
            bits.push_back(std::uint8_t((block >> i) & 1));
    }
}

/// A type 0A group carrying segment of the programme service name.
void appendGroup(std::vector<std::uint8_t> &bits, const TSynthStation &st, int segment)
{
    std::string name = st.ps;
    name.resize(8, ' ');
    const std::uint16_t data[4] = {
        st.pi,
        std::uint16_t(0x0008 | segment), // type 0A, music, segment address
        0xCDCD,                          // no alternative frequencies (filler codes)
        std::uint16_t((std::uint8_t(name[2 * segment]) << 8) | std::uint8_t(name[2 * segment + 1])),
    };
    appendBlocks(bits, data);
}

/// A type 2A group carrying four characters of RadioText at segment (0-15).
void appendRadioText(std::vector<std::uint8_t> &bits, const TSynthStation &st, int segment)
{
    static const char text[] = "FM TUNER TEST TRANSMISSION, RADIOTEXT BETWEEN THE NAME GROUPS    ";
    const char *at = text + 4 * (segment % 16);
    const std::uint16_t data[4] = {
        st.pi,
        std::uint16_t(0x2008 | (segment % 16)), // type 2A, music, text segment address
        std::uint16_t((std::uint8_t(at[0]) << 8) | std::uint8_t(at[1])),
        std::uint16_t((std::uint8_t(at[2]) << 8) | std::uint8_t(at[3])),
    };
    appendBlocks(bits, data);
}

} // namespace

struct TSyntheticBand::TTransmitter {
    TSynthStation st;
    double amplitude;
    double leftPhase = 0, rightPhase = 0, pilotPhase = 0; // cycles
    double leftPrev = 0, rightPrev = 0;                   // pre-emphasis inputs
    double carrierPhase = 0;                              // radians
    std::vector<std::uint8_t> groupBits;                  // the data bits of one cycle of groups
    double bitPosition = 0;                               // bits since the start, fractional
    std::uint64_t bitIndex = 0;
    int level = 1; // the differentially encoded bit being sent, +1 or -1

    explicit TTransmitter(const TSynthStation &s) : st(s), amplitude(std::pow(10.0, s.levelDb / 20))
    {
        int text = 0;
        if (!st.ps.empty())
            for (int segment = 0; segment < 4; ++segment) {
                appendGroup(groupBits, st, segment);
                for (unsigned g = 0; g < st.groupsBetween; ++g)
                    appendRadioText(groupBits, st, text++);
            }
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
            if (!groupBits.empty()) {
                if (groupBits[bitIndex % groupBits.size()])
                    level = -level;
                ++bitIndex;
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
        if (!groupBits.empty()) {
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
            if (n.kHz == s.kHz)
                s.ps = n.ps;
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
        const std::size_t equals = item.find('=');
        char *after = nullptr;
        const double mhz = equals == std::string::npos ? 0 : std::strtod(item.c_str(), &after);
        const std::string name = equals == std::string::npos ? "" : item.substr(equals + 1);
        const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
            return std::uint8_t(c) >= 0x20 && std::uint8_t(c) != 0x7F;
        });
        if (equals == std::string::npos || after != item.c_str() + equals || !(mhz >= 50) ||
            mhz > 200 || name.empty() || name.size() > 8 || !printable) {
            badItem = item;
            return false;
        }
        TSynthStation s;
        s.kHz = std::uint32_t(std::lround(mhz * 1000));
        s.ps = name;
        names.push_back(s);
        if (end == all.size())
            break;
    }
    return true;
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

TSourceProblem TSyntheticSource::problem() const
{
    return gone ? TSourceProblem::lost : TSourceProblem::none;
}
