/*
 * Turns the RADIO setting into the list of I/O addresses that may be opened, and holds the lookups
 * and the wording shared by the port cards. radioPorts looks the key up in the card table and,
 * unless the port is refused, adds spans of the matching kind. inPortSpans then tests single
 * addresses against such a list.
 */
#include <cards/port/portcards.h>

#include <radio/radiocard.h>

#include <cstdio>
#include <cstdlib>

const TPortCardKind *portCardKind(std::string_view key)
{
    for (const TPortCardKind *kind : portCardKinds)
        if (kind->key == key)
            return kind;
    return nullptr;
}

bool inPortSpans(const std::vector<TPortSpan> &spans, std::uint16_t address)
{
    // The count is exclusive: with base 0x384 and count 2, 0x385 is inside and 0x386 is not.
    for (const TPortSpan &span : spans)
        if (address >= span.base && address - span.base < span.count)
            return true;
    return false;
}

namespace
{

void addJumperPorts(std::vector<TPortSpan> &spans, const TPortCardKind &kind)
{
    for (std::uint16_t base : kind.jumperPorts)
        spans.push_back({base, kind.span});
}

} // namespace

TRadioPorts radioPorts()
{
    TRadioPorts result;
    const TRadioSetting setting = readRadioSetting();
    if (const char *value = std::getenv("RADIO"))
        result.value = value;
    if (!setting.set) {
        for (const TPortCardKind *kind : portCardKinds)
            if (kind->probed)
                addJumperPorts(result.spans, *kind);
        return result;
    }
    result.named = portCardKind(setting.key);
    if (!result.named)
        return result;
    const TPortCardKind &kind = *result.named;
    // A port of 0 is no port: the card is probed (or, where it never is, not found), as when
    // RADIO names it alone.
    if (setting.hasPort && setting.port != 0) {
        if (!kind.isJumperPort(setting.port)) {
            result.refused = true;
            return result;
        }
        // The cast loses nothing, since isJumperPort has just matched the value to a 16-bit port.
        result.spans.push_back({std::uint16_t(setting.port), kind.span});
    } else if (kind.probed) {
        addJumperPorts(result.spans, kind);
    } else if (!setting.hasPort) {
        // Reached only without a port: aztech alone gives 0x358, while an explicit 0 leaves the
        // spans empty.
        result.spans.push_back({kind.jumperPorts[0], kind.span});
    }
    return result;
}

std::string portCardDescription(std::string_view name, std::int32_t port)
{
    // The longest text, " 0xFFFFFFFF" for a port of -1, takes 12 bytes with its terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, " 0x%X", unsigned(port));
    return std::string(name) + hex;
}
