/*
 * Turns the text of the simulation's environment settings into lists of cards, receivers, stations
 * and RDS names. Each parser hands its text to forEachItem with a lambda that checks one item and
 * stores it. The first bad item ends the parse: the lambda returns what refuseSetting returns,
 * which is false, and the message is then in the caller's report. openSimulatedPorts runs the
 * parsers in turn and builds the simulated devices from their results.
 */
#include <app/simconfig.h>

#include <base/ctext.h>
#include <cards/port/portcards.h>
#include <cards/rtlsdr/syntheticband.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string_view>

namespace
{

constexpr std::size_t maxShownItem = 40;

std::string_view trimmed(std::string_view s)
{
    const char *blanks = " \t";
    const std::size_t first = s.find_first_not_of(blanks);
    // An all-blank text must leave here: substr with npos as its start throws std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

/// Calls take for each comma-separated item; stops at the first it refuses.
template <class Take> bool forEachItem(std::string_view text, Take take)
{
    // A blank text means no items, so take is not called. Past this point empty items do reach it:
    // "a,,b" and "a," each pass one, which the parsers refuse as malformed.
    if (trimmed(text).empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // After the last comma the count is npos less start, still larger than what remains, and
        // substr cuts it to the end of the text.
        const std::string_view item = trimmed(text.substr(start, comma - start));
        if (!take(item))
            return false;
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

bool parseHexPort(std::string_view text, std::uint32_t &port)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Eight hex digits are the most that fit 32 bits, so the multiplication below cannot overflow.
    // A bare "0x" keeps its prefix and fails on the x.
    if (text.empty() || text.size() > 8)
        return false;
    port = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // "30f" goes 3, 48, 783, which is 0x30F. A bad digit leaves a partial value in port, so
        // callers use it only after true.
        port = port * 16 + std::uint32_t(d);
    }
    return true;
}

} // namespace

std::string printableItem(std::string_view text)
{
    return ctext::quotable(text, maxShownItem);
}

bool refuseSetting(TPortReport &error, const char *variable, std::string_view item,
                   const std::string &problem)
{
    error = {TPortFault::badSetting, 0,
             std::string(variable) + ": \"" + printableItem(item) + "\" - " + problem + "."};
    // Always false, so that a parser can fill the report and stop in a single return statement.
    return false;
}

namespace
{

std::string hexPort(unsigned port)
{
    char text[8];
    // Eight bytes hold "0x", five digits and the terminating null, enough for a 16-bit port;
    // snprintf would cut anything longer.
    std::snprintf(text, sizeof text, "0x%X", port);
    return text;
}

std::string knownCards()
{
    std::string keys;
    for (const TPortCardKind *kind : portCardKinds)
        keys += (keys.empty() ? "" : ", ") + std::string(kind->key);
    // The port cards come from portCardKinds, but these two are recognised separately in
    // parseSimCards and have to be listed by hand.
    return keys + ", v4l2, rtlsdr";
}

} // namespace

// Cards are stored as they are accepted, so after a failure the list holds those before the bad
// item. Receivers and the stick are gathered locally and handed over only when the whole text is
// good.
bool parseSimCards(const char *text, std::vector<TSimCardSetup> &cards, TPortReport &error,
                   std::vector<TSimV4l2Setup> *devices, std::optional<TSimStickSetup> *stick)
{
    static constexpr const char *variable = "FMTUNER_SIM_CARDS";
    cards.clear();
    std::vector<TSimV4l2Setup> receivers;
    std::optional<TSimStickSetup> plugged;
    const bool parsed = forEachItem(text, [&](std::string_view item) {
        // The stick and the receivers are tried before the card syntax: "rtlsdr" has no @, and
        // "v4l2@/dev/radio0" would be looked up as a port card.
        if (isSimStickItem(item)) {
            TSimStickSetup setup;
            std::string problem;
            if (!parseSimStickItem(item, setup, problem))
                return refuseSetting(error, variable, item, problem);
            if (plugged)
                return refuseSetting(error, variable, item,
                                     "приёмник RTL-SDR может быть только один");
            plugged = setup;
            return true;
        }
        if (isSimV4l2Item(item)) {
            TSimV4l2Setup setup;
            std::string problem;
            if (!parseSimV4l2Item(item, setup, problem))
                return refuseSetting(error, variable, item, problem);
            for (const TSimV4l2Setup &other : receivers)
                if (other.path == setup.path)
                    return refuseSetting(error, variable, item,
                                         "этот путь уже занят другим устройством");
            receivers.push_back(std::move(setup));
            return true;
        }
        const std::size_t at = item.find('@');
        if (at == std::string_view::npos || at == 0)
            return refuseSetting(error, variable, item, "нужно ключ@порт, например aimslab@30f");
        const std::string_view key = item.substr(0, at);
        const TPortCardKind *kind = portCardKind(key);
        if (!kind)
            return refuseSetting(error, variable, item,
                                 "такой платы нет (есть " + knownCards() + ")");
        std::uint32_t port;
        if (!parseHexPort(item.substr(at + 1), port))
            return refuseSetting(error, variable, item,
                                 "порт должен быть шестнадцатеричным числом");
        // Checked before the port is narrowed to 16 bits below, so a larger number is refused here
        // unless the card's jumpers allow it.
        if (!kind->isJumperPort(port))
            return refuseSetting(error, variable, item,
                                 "у платы " + std::string(key) + " порт может быть только " +
                                     hexPort(kind->jumperPorts[0]) + " или " +
                                     hexPort(kind->jumperPorts[1]));
        for (const TSimCardSetup &other : cards) {
            // The lookup cannot give null: a card enters the list only after its key was found.
            const std::uint32_t otherSpan = portCardKind(other.key)->span;
            // Two half-open ranges overlap when each starts before the other ends. If both spans
            // were 2, a card at 0x30C would take 0x30C and 0x30D, so 0x30D is refused and 0x30E is
            // free.
            if (port < other.port + otherSpan && other.port < port + kind->span)
                return refuseSetting(error, variable, item, "этот адрес уже занят другой платой");
        }
        cards.push_back({std::string(key), std::uint16_t(port)});
        return true;
    });
    if (parsed && devices)
        *devices = std::move(receivers);
    // Assigned even when no stick was listed, which clears whatever the caller's optional held.
    if (parsed && stick)
        *stick = plugged;
    return parsed;
}

bool parseSimStations(const char *text, std::vector<std::uint32_t> &kHz, TPortReport &error)
{
    static constexpr const char *variable = "FMTUNER_SIM_STATIONS";
    // The user's locale may use a decimal comma, and strtod would then stop at the point in
    // "101.70". Plain strtod is the fallback when this locale is null.
    const locale_t c = ctext::numericC();
    kHz.clear();
    return forEachItem(text, [&](std::string_view item) {
        // strtod needs a terminating null, which a view into the middle of the list does not have.
        const std::string copy(item);
        char *end = nullptr;
        const double mhz = c ? strtod_l(copy.c_str(), &end, c) : std::strtod(copy.c_str(), &end);
        // A station lies on a frequency a receiver can have: above 0, below 10 GHz.
        if (copy.empty() || end != copy.c_str() + copy.size() || !(mhz > 0 && mhz < 10000))
            return refuseSetting(error, variable, item, "нужна частота в МГц, например 101.70");
        // Rounded, because a decimal fraction is seldom exact in binary: a product just under
        // 101700 would be cut to 101699.
        kHz.push_back(std::uint32_t(std::lround(mhz * 1000)));
        return true;
    });
}

bool parseSimNames(const char *text, std::vector<TSimStationName> &names, TPortReport &error)
{
    static constexpr const char *variable = "FMTUNER_SIM_RDS";
    static constexpr std::size_t longestName = 8;
    const locale_t c = ctext::numericC();
    names.clear();
    // The list is split at commas first, so neither a name nor a text= attribute can contain one.
    return forEachItem(text, [&](std::string_view whole) {
        // The name, then the attributes of the station's RDS after a semicolon.
        const std::size_t semicolon = whole.find(';');
        const std::string_view item = whole.substr(0, semicolon);
        const std::string attributes(
            semicolon == std::string_view::npos ? std::string_view() : whole.substr(semicolon + 1));
        // The first equals sign ends the frequency, so a name may contain others. Without one the
        // name stays empty and the item is refused.
        const std::size_t equals = item.find('=');
        const std::string frequency(item.substr(0, equals));
        const std::string_view name =
            equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        char *end = nullptr;
        const double mhz =
            c ? strtod_l(frequency.c_str(), &end, c) : std::strtod(frequency.c_str(), &end);
        // Bytes from 0x80 up fail the loop's test whether char is signed or not: they are either
        // negative or above 0x7E.
        bool printable = !name.empty() && name.size() <= longestName;
        for (char ch : name)
            printable = printable && ch >= 0x20 && ch < 0x7F;
        if (frequency.empty() || end != frequency.c_str() + frequency.size() ||
            !(mhz > 0 && mhz < 10000) || !printable)
            return refuseSetting(error, variable, whole,
                                 "нужно МГц=ИМЯ, например 101.70=MAYAK (имя - до 8 латинских букв, "
                                 "цифр и знаков)");
        // A scratch station, used only to validate. The attributes are kept as text, and
        // openSimulatedStick parses them again without looking at the result, so a bad one has to
        // be caught here.
        TSynthStation check;
        if ((semicolon != std::string_view::npos && attributes.empty()) ||
            !parseSynthAttributes(attributes, check))
            return refuseSetting(error, variable, whole,
                                 "после имени через ; - text=ТЕКСТ (до 64 знаков), pty=0-31, "
                                 "order=ЦИФРЫ групп (0 - имя, 2 - текст), ct=ЧАСЫ пояса или off");
        // "101.70=MAYAK;pty=10" is stored as 101700, "MAYAK" and "pty=10".
        names.push_back({std::uint32_t(std::lround(mhz * 1000)), std::string(name), attributes});
        return true;
    });
}
