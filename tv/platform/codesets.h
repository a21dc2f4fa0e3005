#pragma once
// The 8-bit encodings a terminal may type in, as the C library's locales name them.

#include <string_view>

namespace tv::platform
{

/// The Unicode character of each byte from 0x80 in the 8-bit encoding that
/// nl_langinfo(CODESET) names ("KOI8-R", "KOI8-U", "IBM866" or "CP866", "ISO-8859-5",
/// "CP1251", "ISO-8859-1"; case and punctuation do not matter), 0 where a byte is no character
/// (the C1 controls). Null for UTF-8, ASCII and every encoding not listed: their terminals'
/// bytes are read as UTF-8.
const char32_t *eightBitCodeset(std::string_view name) noexcept;

} // namespace tv::platform
