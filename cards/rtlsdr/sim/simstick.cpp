/*
 * Parses the rtlsdr item of a simulator card list into a setup, and serves a stick built from such
 * a setup: it looks up station names and attributes by frequency and writes event lines to a
 * trace. Parsing is independent of TSimStick, which takes the setup as an optional constructor
 * argument. The lookups leave the object unchanged, and the trace lines start with the simulation
 * clock's time in microseconds.
 */
#include <cards/rtlsdr/sim/simstick.h>

#include <base/ctext.h>
#include <radio/sim/simulation.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace
{

constexpr std::string_view stickKey = "rtlsdr";
// The limits are repeated as text in the problem messages below, so change both together.
constexpr double lowestCnrDb = 10;
constexpr double highestCnrDb = 80;
constexpr double longestPullSeconds = 3600;

} // namespace

bool isSimStickItem(std::string_view item)
{
    // The key must end the item or be followed by ':' or '@', so "rtlsdr2" does not match. The
    // size is tested first because the view must not be indexed at its end. An item with '@'
    // matches here, and parseSimStickItem then refuses it with a message.
    return item.substr(0, stickKey.size()) == stickKey &&
           (item.size() == stickKey.size() || item[stickKey.size()] == ':' ||
            item[stickKey.size()] == '@');
}

bool parseSimStickItem(std::string_view item, TSimStickSetup &setup, std::string &problem)
{
    // Options not given keep their defaults. After a failure the setup may still hold the options
    // read before the bad one.
    setup = TSimStickSetup{};
    if (!isSimStickItem(item) || item.find('@') != std::string_view::npos) {
        problem = "нужно rtlsdr[:свойство...], например rtlsdr:cnr=20";
        return false;
    }
    // The C locale keeps '.' as the decimal point whatever the process locale is. If it is null,
    // end stays null below and each numeric option is refused.
    const locale_t c = ctext::numericC();
    std::string_view options = item.substr(stickKey.size());
    // For ":cnr=20:busy" the turns see "cnr=20", then "busy". A trailing ':' yields an empty
    // option, refused as unknown. Of a repeated option the last one counts.
    while (!options.empty()) {
        options.remove_prefix(1); // the ':' before each option
        const std::string_view option = options.substr(0, options.find(':'));
        options.remove_prefix(option.size());
        if (option == "busy") {
            setup.failure = TSimStickSetup::busy;
        } else if (option == "denied") {
            setup.failure = TSimStickSetup::denied;
        } else if (option == "broken") {
            setup.failure = TSimStickSetup::broken;
        } else if (option.substr(0, 4) == "cnr=") {
            const std::string number(option.substr(4));
            char *end = nullptr;
            const double db = c ? strtod_l(number.c_str(), &end, c) : 0;
            // The number must use up the whole text, so "20dB" fails. The negated range test also
            // refuses NaN, which strtod_l accepts.
            if (number.empty() || end != number.c_str() + number.size() ||
                !(db >= lowestCnrDb && db <= highestCnrDb)) {
                problem = "cnr - отношение несущей к шуму в дБ, от 10 до 80";
                return false;
            }
            setup.cnrDb = db;
        } else if (option.substr(0, 5) == "pull=") {
            const std::string number(option.substr(5));
            char *end = nullptr;
            const double seconds = c ? strtod_l(number.c_str(), &end, c) : 0;
            // Zero is refused because in the setup it means never.
            if (number.empty() || end != number.c_str() + number.size() ||
                !(seconds > 0 && seconds <= longestPullSeconds)) {
                problem = "pull - через сколько секунд приёмник вынут, больше 0 и не больше 3600";
                return false;
            }
            setup.pullSeconds = seconds;
        } else if (option.substr(0, 6) == "stall=") {
            const std::string number(option.substr(6));
            char *end = nullptr;
            const double seconds = c ? strtod_l(number.c_str(), &end, c) : 0;
            if (number.empty() || end != number.c_str() + number.size() ||
                !(seconds > 0 && seconds <= longestPullSeconds)) {
                problem = "stall - через сколько секунд приёмник замолкает, больше 0 и не больше "
                          "3600";
                return false;
            }
            setup.stallSeconds = seconds;
        } else {
            problem = "такого свойства нет (есть busy, denied, broken, cnr=ДБ, pull=СЕКУНДЫ, "
                      "stall=СЕКУНДЫ)";
            return false;
        }
    }
    return true;
}

TSimStick::TSimStick(TSimClock &aClock, std::FILE *aTrace, std::optional<TSimStickSetup> aSetup,
                     std::vector<std::uint32_t> aStations, bool hasNames,
                     std::vector<TSimStationName> aNames)
    : clock(aClock), trace(aTrace), settings(aSetup), onAir(std::move(aStations)), named(hasNames),
      names(std::move(aNames))
{
}

std::string TSimStick::nameOf(std::uint32_t kHz) const
{
    // With a list of names, a station missing from it has none; of duplicates the first counts.
    if (!named)
        return simStationName(kHz);
    for (const TSimStationName &n : names)
        if (n.kHz == kHz)
            return n.name;
    return {};
}

std::string TSimStick::attributesOf(std::uint32_t kHz) const
{
    for (const TSimStationName &n : names)
        if (n.kHz == kHz)
            return n.attributes;
    return {};
}

void TSimStick::opened(unsigned index, const char *outcome)
{
    if (trace) {
        // One call writes the whole line, so lines from several threads do not mix.
        std::fprintf(trace, "%llu rtlsdr open %u %s\n",
                     static_cast<unsigned long long>(clock.nowUs()), index, outcome);
        std::fflush(trace);
    }
}

void TSimStick::tuned(std::uint32_t centreHz, std::uint32_t sampleRate)
{
    if (trace) {
        std::fprintf(trace, "%llu rtlsdr tune %u %u\n",
                     static_cast<unsigned long long>(clock.nowUs()), centreHz, sampleRate);
        std::fflush(trace);
    }
}

void TSimStick::adjusted(bool autoGain, int gainTenthsDb, int ppm)
{
    if (trace) {
        const std::string gain = autoGain ? "auto" : std::to_string(gainTenthsDb);
        std::fprintf(trace, "%llu rtlsdr adjust %s %d\n",
                     static_cast<unsigned long long>(clock.nowUs()), gain.c_str(), ppm);
        std::fflush(trace);
    }
}
