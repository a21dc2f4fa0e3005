#pragma once
// Text as the C library reads it in the "C" locale, whatever locale the user has chosen: the
// rules shared by every layer that reads a word of the environment or of tuner.set, and the
// form in which such a word may be quoted back in a message.

#include <cstddef>
#include <string>
#include <string_view>

#include <locale.h>

namespace ctext
{

/// White space as the C library's formatted input knows it in the "C" locale. Bytes from 0x80
/// up (the CP866 letters of a name) and EOF are never white space.
constexpr bool isBlank(int c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// The "C" locale of numbers, made once: a frequency is read with a decimal point in any user
/// locale, as tuner.set stores it. Null where the C library cannot make it.
inline locale_t numericC() noexcept
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

/// A text from the user or the environment as a message may quote it: printable ASCII as it
/// stands, any other byte as '?' (so that nothing of it can act on the terminal), and a text
/// longer than maxLength cut there with "...".
inline std::string quotable(std::string_view text, std::size_t maxLength)
{
    std::string shown;
    for (char c : text.substr(0, maxLength))
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    if (text.size() > maxLength)
        shown += "...";
    return shown;
}

} // namespace ctext
