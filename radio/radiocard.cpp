#include <radio/radiocard.h>

#include <base/ctext.h>
#include <radio/radiosetting.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

constinit TCardList radio;

// The base card forwards every operation to next and answers like an empty chain without one.

void TRadioCard::mute()
{
    if (next)
        next->mute();
}

void TRadioCard::unmute()
{
    if (next)
        next->unmute();
}

int TRadioCard::setFrequency(std::uint32_t kHz)
{
    return next ? next->setFrequency(kHz) : 1;
}

int TRadioCard::isTuned()
{
    return next ? next->isTuned() : 0;
}

std::uint32_t TRadioCard::frequency()
{
    return next ? next->frequency() : 0;
}

int TRadioCard::detect()
{
    return next ? next->detect() : 1;
}

// The optional operations answer "cannot" in every card that does not override them; only the
// card list forwards them, since a driver's next is the rest of the chain, not the card itself.

int TRadioCard::signalStrength()
{
    return -1;
}

int TRadioCard::stereo()
{
    return -1;
}

std::string TRadioCard::rdsName()
{
    return {};
}

std::string TRadioCard::rdsText()
{
    return {};
}

int TRadioCard::startScan()
{
    return -1;
}

int TRadioCard::scanProgress(TScanProgress &)
{
    return -1;
}

void TRadioCard::stopScan(TScanProgress &) {}

int TRadioCard::receivesRds()
{
    return 0;
}

TCardAbilities TRadioCard::abilities()
{
    return {};
}

void TRadioCard::stop() {}

long TRadioCard::rdsBlocks()
{
    return 0;
}

int TRadioCard::newsDescriptor()
{
    return -1;
}

int TRadioCard::takeNews()
{
    return 0;
}

int TRadioCard::stuckMuted()
{
    return 0;
}

int TRadioCard::seekTest()
{
    return isTuned();
}

std::string TRadioCard::description()
{
    return {};
}

int TRadioCard::soundFailed()
{
    return 0;
}

int TRadioCard::startStationTest()
{
    return 0;
}

int TRadioCard::finishStationTest()
{
    return isTuned();
}

void TRadioCard::cancelStationTest() {}

TRdsDetails TRadioCard::rdsDetails()
{
    return {};
}

TCardAbilities TCardList::abilities()
{
    return next ? next->abilities() : TRadioCard::abilities();
}

int TCardList::signalStrength()
{
    return next ? next->signalStrength() : TRadioCard::signalStrength();
}

int TCardList::stereo()
{
    return next ? next->stereo() : TRadioCard::stereo();
}

std::string TCardList::rdsName()
{
    return next ? next->rdsName() : TRadioCard::rdsName();
}

std::string TCardList::rdsText()
{
    return next ? next->rdsText() : TRadioCard::rdsText();
}

int TCardList::startScan()
{
    return next ? next->startScan() : TRadioCard::startScan();
}

int TCardList::scanProgress(TScanProgress &progress)
{
    return next ? next->scanProgress(progress) : TRadioCard::scanProgress(progress);
}

void TCardList::stopScan(TScanProgress &progress)
{
    if (next)
        next->stopScan(progress);
}

int TCardList::receivesRds()
{
    return next ? next->receivesRds() : TRadioCard::receivesRds();
}

void TCardList::stop()
{
    for (TRadioCard *card = next; card; card = card->next)
        card->stop();
}

long TCardList::rdsBlocks()
{
    return next ? next->rdsBlocks() : TRadioCard::rdsBlocks();
}

int TCardList::newsDescriptor()
{
    return next ? next->newsDescriptor() : TRadioCard::newsDescriptor();
}

int TCardList::takeNews()
{
    return next ? next->takeNews() : TRadioCard::takeNews();
}

int TCardList::stuckMuted()
{
    return next ? next->stuckMuted() : TRadioCard::stuckMuted();
}

int TCardList::seekTest()
{
    return next ? next->seekTest() : TRadioCard::seekTest();
}

std::string TCardList::description()
{
    return next ? next->description() : TRadioCard::description();
}

int TCardList::soundFailed()
{
    return next ? next->soundFailed() : TRadioCard::soundFailed();
}

int TCardList::startStationTest()
{
    return next ? next->startStationTest() : TRadioCard::startStationTest();
}

int TCardList::finishStationTest()
{
    return next ? next->finishStationTest() : TRadioCard::finishStationTest();
}

void TCardList::cancelStationTest()
{
    if (next)
        next->cancelStationTest();
}

TRdsDetails TCardList::rdsDetails()
{
    return next ? next->rdsDetails() : TRadioCard::rdsDetails();
}

namespace
{

const char *skipBlanks(const char *p) noexcept
{
    while (ctext::isBlank(*p))
        ++p;
    return p;
}

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// A hexadecimal number as "%x" reads it (optional sign, optional 0x prefix) into value.
/// A number too large for 32 bits gives the largest positive port, which no card can have,
/// where the C library's conversion would be undefined.
bool readHex(const char *p, std::int32_t &value) noexcept
{
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (hexDigit(*p) < 0)
        return false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0)
        p += 2;
    std::uint64_t magnitude = 0;
    for (int d; (d = hexDigit(*p)) >= 0; ++p) {
        magnitude = magnitude * 16 + unsigned(d);
        if (magnitude > UINT32_MAX) {
            value = INT32_MAX;
            return true;
        }
    }
    const std::uint32_t bits = negative ? 0u - std::uint32_t(magnitude) : std::uint32_t(magnitude);
    value = std::int32_t(bits);
    return true;
}

constexpr std::size_t maxKeyLength = 15;

} // namespace

TRadioSetting readRadioSetting()
{
    TRadioSetting setting;
    const TRadioWords words = readRadio();
    if (!words.set)
        return setting; // unset, or holding no word: taken as not set
    setting.set = true;
    setting.key = words.key.substr(0, maxKeyLength);
    setting.hasPort = readHex(words.rest.c_str(), setting.port);
    return setting;
}

int TRadioCard::portFromEnvironment(const char *key) const
{
    const TRadioSetting setting = readRadioSetting();
    if (!setting.set)
        return 0;
    if (setting.key != key)
        return -1;
    return setting.hasPort ? setting.port : port;
}

void TCardList::append(TRadioCard *card)
{
    TRadioCard *last = this;
    while (last->next)
        last = last->next;
    last->next = card;
}

int TCardList::detect()
{
    while (next) {
        TRadioCard *card = next;
        if (card->detect() == 0) {
            minFreq = card->minFreq;
            maxFreq = card->maxFreq;
            step = card->step;
            return 0;
        }
        next = card->next;
    }
    return 1;
}

namespace
{

constexpr std::uint32_t gridKHz = 50;

} // namespace

std::uint32_t parseFrequency(const char *text)
{
    const char *start = skipBlanks(text);
    // A decimal comma, as Russian writes it, stands for the point: "101,7" is 101.7 MHz, not
    // 101 MHz with the rest ignored. Only a comma between the whole number and a digit counts.
    const auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    const char *whole = start + (*start == '+' || *start == '-'), *digit = whole;
    while (isDigit(*digit))
        ++digit;
    std::string withPoint;
    if (digit != whole && *digit == ',' && isDigit(digit[1])) {
        withPoint.assign(start);
        withPoint[std::size_t(digit - start)] = '.';
        start = withPoint.c_str();
    }
    char *end = nullptr;
    const locale_t c = ctext::numericC();
    const float mhz = c ? strtof_l(start, &end, c) : std::strtof(start, &end);
    if (end == start)
        return 0;
    // The single-precision value times 1000 is exact in double; truncation toward zero comes
    // before the grid rounding.
    const double product = std::trunc(double(mhz) * 1000.0);
    // Only values whose low 32 bits keep their meaning are taken: a positive count of kHz that
    // fits, or a small negative one, whose low bits lie far above every band. Anything else
    // (nan, infinities, 1e30) would wrap to an arbitrary frequency, possibly inside the band,
    // or overflow the conversion; it counts as no usable number.
    if (!(product > -2147483648.0 && product < 4294967296.0))
        return 0;
    std::uint32_t x = std::uint32_t(std::int64_t(product));
    const std::uint32_t r = x % gridKHz;
    x -= r;
    if (r > 24)
        x += gridKHz;
    return x;
}

int probeStation()
{
    if (radio.frequency() <= radio.minFreq)
        return -2;
    if (radio.frequency() >= radio.maxFreq)
        return -1;
    for (int test = 0; test < 3; ++test)
        if (radio.seekTest() == 0)
            return 0;
    return 1;
}
