/*
 * Reads the stick's gain and frequency correction from the environment, and picks gains from lists
 * in tenths of a dB. Both readers first reset the fields they own, so a malformed value returns
 * false and leaves the defaults in place. A gain read here is not yet matched to a tuner;
 * nearestGain does that against a list such as announcedGains returns.
 */
#include <cards/rtlsdr/sticktuning.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

/// The tuner types of an rtl_tcp greeting, and the gains librtlsdr gives each of them
/// (rtlsdr_get_tuner_gains), in tenths of a dB.
constexpr std::uint32_t tunerE4000 = 1;
constexpr std::uint32_t tunerFc0012 = 2;
constexpr std::uint32_t tunerFc0013 = 3;
constexpr std::uint32_t tunerFc2580 = 4;
constexpr std::uint32_t tunerR820T = 5;
constexpr std::uint32_t tunerR828D = 6;

// The length of each table matters as well as its values: announcedGains compares it with the
// announced count.
const std::vector<int> e4000Gains = {-10, 15,  40,  65,  90,  115, 140,
                                     165, 190, 215, 240, 290, 340, 420};
const std::vector<int> fc0012Gains = {-99, -40, 71, 179, 192};
const std::vector<int> fc0013Gains = {-99, -73, -65, -63, -60, -58, -54, 58,  61,  63,  65, 67,
                                      68,  70,  71,  179, 181, 182, 184, 186, 188, 191, 197};
const std::vector<int> fc2580Gains = {0};
const std::vector<int> r820tGains = {0,   9,   14,  27,  37,  77,  87,  125, 144, 157,
                                     166, 197, 207, 229, 254, 280, 297, 328, 338, 364,
                                     372, 386, 402, 421, 434, 439, 445, 480, 496};

/// A gain in dB as the user writes it: an optional minus, digits, at most one decimal after a
/// point; in tenths of a dB. Gains of sticks lie between -10 and 50 dB; 100 is far beyond.
bool parseGain(const char *text, int &tenths)
{
    // "29.7" gives whole 29 and tenth 7, hence 297.
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int whole = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + (*p++ - '0');
        // Stopping at the fourth digit keeps whole from overflowing; leading zeros count too, so
        // "0040" is refused.
        if (++digits > 3)
            return false;
    }
    if (digits == 0)
        return false;
    int tenth = 0;
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9')
            return false;
        tenth = *p++ - '0';
    }
    // Anything left over, such as a second decimal or a unit, makes the text malformed.
    if (*p || whole > 100)
        return false;
    // The sign is applied after the tenth is added, so "-1.5" becomes -15, not -5.
    tenths = (whole * 10 + tenth) * (negative ? -1 : 1);
    return true;
}

} // namespace

bool gainFromEnvironment(TStickTuning &tuning)
{
    tuning.autoGain = true;
    tuning.gainTenthsDb = 0;
    const char *value = std::getenv("FMTUNER_SDR_GAIN");
    if (!value || !*value || std::strcmp(value, "auto") == 0)
        return true;
    int tenths = 0;
    if (!parseGain(value, tenths))
        return false;
    tuning.autoGain = false;
    tuning.gainTenthsDb = tenths;
    return true;
}

bool ppmFromEnvironment(TStickTuning &tuning)
{
    tuning.ppm = 0;
    const char *value = std::getenv("FMTUNER_SDR_PPM");
    if (!value || !*value)
        return true;
    const char *p = value;
    if (*p == '-' || *p == '+')
        ++p;
    // strtol alone would skip leading blanks and ignore trailing text, so the digits are checked
    // first. At most three of them also rule out overflow.
    if (!*p || std::strspn(p, "0123456789") != std::strlen(p) || std::strlen(p) > 3)
        return false;
    const long ppm = std::strtol(value, nullptr, 10);
    if (ppm < -stickPpmLimit || ppm > stickPpmLimit)
        return false;
    tuning.ppm = int(ppm);
    return true;
}

int nearestGain(const std::vector<int> &gains, int tenthsDb)
{
    if (gains.empty())
        return tenthsDb;
    int best = gains.front();
    for (int gain : gains) {
        // The list need not be sorted, as equal distances are settled by value: for 57 between 37
        // and 77, both 20 away, the result is 37.
        const int distance = std::abs(gain - tenthsDb), bestDistance = std::abs(best - tenthsDb);
        if (distance < bestDistance || (distance == bestDistance && gain < best))
            best = gain;
    }
    return best;
}

std::vector<int> announcedGains(std::uint32_t tunerType, std::uint32_t gainCount)
{
    const std::vector<int> *gains = nullptr;
    switch (tunerType) {
    case tunerE4000:
        gains = &e4000Gains;
        break;
    case tunerFc0012:
        gains = &fc0012Gains;
        break;
    case tunerFc0013:
        gains = &fc0013Gains;
        break;
    case tunerFc2580:
        gains = &fc2580Gains;
        break;
    case tunerR820T:
    case tunerR828D:
        gains = &r820tGains;
        break;
    default:
        return {};
    }
    // On a mismatch the list is empty, and nearestGain then returns the requested gain unchanged.
    return gains->size() == gainCount ? *gains : std::vector<int>();
}
