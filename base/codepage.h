#pragma once
// Code page 866, the program's text encoding inside, and its conversion at the boundary to
// the user: the screen, the keyboard and the standard error stream.

#include <cstddef>
#include <string>
#include <string_view>

namespace cp866
{

/// The Unicode character of each CP866 byte as the screen shows it: 0x00 as a blank,
/// 0x01-0x1F and 0x7F as the PC's graphic glyphs, 0x80-0xFF as Cyrillic letters and box drawing.
char32_t glyph(unsigned char c) noexcept;

/// The CP866 byte for a Unicode character, or -1 when CP866 has none. Printable ASCII maps
/// to itself; the graphic glyphs of 0x01-0x1F are not typed characters and give -1.
int fromUnicode(char32_t u) noexcept;

/// The plain ASCII text that stands for a character code page 866 lacks when it is typed:
/// "-" for the dashes, "\"" for the typographic double quotes and guillemets, "'" for the
/// single ones, "..." for the ellipsis, "EUR" for the euro sign, a blank for the no-break and
/// the other wide blanks (the no-break space too, which CP866 has but which would look like a
/// blank that is none). Null for every other character.
const char *likeness(char32_t u) noexcept;

/// A CP866 text as UTF-8 (control characters such as line ends stay as they are).
std::string toUtf8(std::string_view text);

/// CP866 screen bytes as UTF-8, each byte as the screen shows it (its glyph).
std::string glyphsToUtf8(std::string_view cells);

/// A CP866 text in the terminal's encoding (the C library's current LC_CTYPE locale). A
/// Cyrillic letter the encoding lacks is written in Latin letters (its transliteration), any
/// other character it lacks becomes '?'. Used for messages on standard error and output.
std::string toTerminal(std::string_view text);

/// The Latin letters that stand for a Cyrillic letter where the terminal has no Cyrillic, one
/// fixed table for messages: "Щ" is "Shch", "ж" is "zh", "ь" is "'". Null for any character that
/// is no Cyrillic letter of code page 866.
const char *transliteration(char32_t letter) noexcept;

/// The one Latin character that stands for a Cyrillic letter in a screen cell, where the
/// layout gives each letter one cell: "Щ" is 'S', "ж" is 'z', "ю" is 'u'. 0 for any character
/// that is no Cyrillic letter of code page 866.
char cellTransliteration(char32_t letter) noexcept;

/// A UTF-8 text as CP866; characters CP866 lacks become '?'.
std::string fromUtf8(std::string_view utf8);

/// The capital of a CP866 letter (Latin a-z, Cyrillic а-я and ё); any other byte unchanged.
unsigned char upper(unsigned char c) noexcept;

namespace detail
{
constexpr char32_t upperHalf[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr int fromUnicodeText(char32_t u)
{
    if (u < 0x80)
        return int(u);
    for (int i = 0; i < 128; ++i)
        if (upperHalf[i] == u)
            return 0x80 + i;
    return -1;
}

template <std::size_t N> struct Literal {
    char text[N] = {};
    consteval Literal(const char (&utf8)[N])
    {
        std::size_t out = 0;
        for (std::size_t i = 0; i + 1 < N;) {
            unsigned char b = static_cast<unsigned char>(utf8[i]);
            char32_t u;
            std::size_t len;
            if (b < 0x80) {
                u = b;
                len = 1;
            } else if ((b & 0xE0) == 0xC0) {
                u = b & 0x1F;
                len = 2;
            } else if ((b & 0xF0) == 0xE0) {
                u = b & 0x0F;
                len = 3;
            } else {
                throw "a character outside the range that code page 866 can hold";
            }
            for (std::size_t k = 1; k < len; ++k)
                u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            int c = fromUnicodeText(u);
            if (c < 0)
                throw "a character that code page 866 does not have";
            text[out++] = static_cast<char>(c);
            i += len;
        }
    }
};
} // namespace detail

} // namespace cp866

/// A string literal written readably in UTF-8 in the source, turned into CP866 at compile
/// time: "Частота"_cp866 is the program's CP866 text. A character that CP866 lacks does not
/// compile.
template <cp866::detail::Literal L> constexpr const char *operator""_cp866()
{
    return L.text;
}
