/*
 * Parses two comma-separated lists, simulated cards written as key@hexport and station frequencies
 * in MHz, into vectors. Both parsers clear their output, then give forEachItem a lambda that
 * checks and appends one item at a time. The first bad item ends the walk, and fail records the
 * variable, the problem and a printable copy of the item. Items accepted before it stay in the
 * vector, so the output is complete only when true is returned.
 */
#include <sim/cardmodel.h>
#include <sim/simconfig.h>

#include <cards/ports.h>

#include <clocale>
#include <cmath>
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
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

/// Calls take for each comma-separated item; stops at the first it refuses.
template <class Take> bool forEachItem(std::string_view text, Take take)
{
    // Blank text is an empty list and succeeds, but an empty item, as in "a,,b" or after a
    // trailing comma, still reaches take, and both parsers refuse it.
    if (trimmed(text).empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last item comma is npos, and substr cuts the oversized length to what is left.
        const std::string_view item = trimmed(text.substr(start, comma - start));
        if (!take(item))
            return false;
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

bool fail(TBackendResult &error, const char *variable, TBackendResult::Problem problem,
          std::string_view item)
{
    error.status = TBackendResult::badConfiguration;
    error.problem = problem;
    error.variable = variable;
    error.item = printableItem(item);
    return false;
}

bool parseHexPort(std::string_view text, std::uint32_t &port)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow; leading zeros count
    // too.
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
        // For "0x388" port goes 3, 3 * 16 + 8 = 56, 56 * 16 + 8 = 904.
        port = port * 16 + std::uint32_t(d);
    }
    return true;
}

} // namespace

std::string printableItem(std::string_view text)
{
    std::string shown;
    for (char c : text.substr(0, maxShownItem))
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    if (text.size() > maxShownItem)
        shown += "...";
    return shown;
}

bool parseSimCards(const char *text, std::vector<TSimCardSpec> &cards, TBackendResult &error)
{
    static constexpr const char *variable = "FMTUNER_SIM_CARDS";
    cards.clear();
    return forEachItem(text, [&](std::string_view item) {
        const std::size_t at = item.find('@');
        if (at == std::string_view::npos || at == 0)
            return fail(error, variable, TBackendResult::cardSyntax, item);
        const std::string_view key = item.substr(0, at);
        const int span = cardSpan(key);
        if (span == 0)
            return fail(error, variable, TBackendResult::unknownCard, item);
        std::uint32_t port;
        if (!parseHexPort(item.substr(at + 1), port))
            return fail(error, variable, TBackendResult::badPort, item);
        if (!inPortWindow(port, span))
            return fail(error, variable, TBackendResult::portOutsideWindow, item);
        for (const TSimCardSpec &other : cards) {
            // Ranges are half-open: with 0x220 taken for 4 ports, 0x223 is refused and 0x224
            // accepted.
            const std::uint32_t otherSpan = std::uint32_t(cardSpan(other.key));
            if (port < other.port + otherSpan && other.port < port + std::uint32_t(span))
                return fail(error, variable, TBackendResult::portTaken, item);
        }
        cards.push_back({std::string(key), std::uint16_t(port)});
        return true;
    });
}

bool parseSimStations(const char *text, std::vector<std::uint32_t> &kHz, TBackendResult &error)
{
    static constexpr const char *variable = "FMTUNER_SIM_STATIONS";
    // Made once and kept, so that the decimal sign is a point whatever the program's locale; a
    // decimal comma would split the item.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    kHz.clear();
    return forEachItem(text, [&](std::string_view item) {
        // strtod needs a terminated string, which a view into the list is not.
        const std::string copy(item);
        char *end = nullptr;
        const double mhz = c ? strtod_l(copy.c_str(), &end, c) : std::strtod(copy.c_str(), &end);
        // A station lies on a frequency a receiver can have: above 0, below 10 GHz.
        if (copy.empty() || end != copy.c_str() + copy.size() || !(mhz > 0 && mhz < 10000))
            return fail(error, variable, TBackendResult::badFrequency, item);
        // Rounded, since a fraction such as 98.1 has no exact binary form and truncation could
        // lose 1 kHz.
        kHz.push_back(std::uint32_t(std::lround(mhz * 1000)));
        return true;
    });
}
