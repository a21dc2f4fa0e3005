#include <base/codepage.h>

#include <climits>
#include <cwchar>

namespace cp866
{

namespace
{
constexpr char32_t lowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

char32_t textChar(unsigned char c)
{
    return c < 0x80 ? char32_t(c) : detail::upperHalf[c - 0x80];
}

// Cyrillic in Latin letters, as the Russian words sound: а..я, then the capitals А..Я.
constexpr const char *russianLatin[64] = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k",  "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "\"", "y", "'", "e", "yu", "ya",
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K",  "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "\"", "Y", "'", "E", "Yu", "Ya",
};
// The same letters in one cell each, so that a word keeps its length on the screen: the Latin
// letter nearest in sound (х h, ц and ч c, ш and щ s), the vowel of ю and я, not their glide.
constexpr char russianCell[65] = "abvgdezziyklmnoprstufhccss\"y'eua"
                                 "ABVGDEZZIYKLMNOPRSTUFHCCSS\"Y'EUA";

struct OtherLetter {
    char32_t letter;
    const char *latin;
    char cell;
};
// The letters beyond the Russian alphabet that code page 866 holds.
constexpr OtherLetter otherLetters[] = {
    {0x0401, "Yo", 'E'}, {0x0451, "yo", 'e'}, {0x0404, "Ye", 'E'}, {0x0454, "ye", 'e'},
    {0x0407, "Yi", 'I'}, {0x0457, "yi", 'i'}, {0x040E, "U", 'U'},  {0x045E, "u", 'u'},
};

/// The index of a Russian letter in russianLatin, -1 for any other character.
int russianIndex(char32_t u)
{
    if (u >= 0x0430 && u <= 0x044F)
        return int(u - 0x0430);
    if (u >= 0x0410 && u <= 0x042F)
        return int(u - 0x0410) + 32;
    return -1;
}

const OtherLetter *otherLetter(char32_t u)
{
    for (const OtherLetter &l : otherLetters)
        if (l.letter == u)
            return &l;
    return nullptr;
}

void appendUtf8(std::string &out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}
} // namespace

unsigned char upper(unsigned char c) noexcept
{
    // The capitals lie below their small letters: а-п by 0x20, р-я by 0x50, ё by one.
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xA0 && c <= 0xAF)
        return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xEF)
        return static_cast<unsigned char>(c - 0x50);
    if (c == 0xF1)
        return 0xF0;
    return c;
}

char32_t glyph(unsigned char c) noexcept
{
    if (c < 0x20)
        return lowGlyphs[c];
    if (c == 0x7F)
        return 0x2302;
    return textChar(c);
}

const char *likeness(char32_t u) noexcept
{
    switch (u) {
    case 0x00A0: // no-break space
    case 0x2002: // en space
    case 0x2003: // em space
    case 0x2009: // thin space
    case 0x202F: // narrow no-break space
        return " ";
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2014: // em dash
    case 0x2015: // horizontal bar
    case 0x2212: // minus sign
        return "-";
    case 0x00AB: // guillemets
    case 0x00BB:
    case 0x201C: // typographic double quotes
    case 0x201D:
    case 0x201E:
    case 0x201F:
        return "\"";
    case 0x2018: // typographic single quotes
    case 0x2019:
    case 0x201A:
    case 0x201B:
        return "'";
    case 0x2026:
        return "...";
    case 0x20AC:
        return "EUR";
    default:
        return nullptr;
    }
}

int fromUnicode(char32_t u) noexcept
{
    if (u < 0x20 || u == 0x7F)
        return -1;
    return detail::fromUnicodeText(u);
}

std::string toUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text)
        appendUtf8(out, textChar(c));
    return out;
}

std::string glyphsToUtf8(std::string_view cells)
{
    std::string out;
    out.reserve(cells.size() * 2);
    for (unsigned char c : cells)
        appendUtf8(out, glyph(c));
    return out;
}

std::string toTerminal(std::string_view text)
{
    std::string out;
    std::mbstate_t state{};
    char buf[MB_LEN_MAX];
    for (unsigned char c : text) {
        std::size_t n = std::wcrtomb(buf, wchar_t(textChar(c)), &state);
        if (n == std::size_t(-1)) {
            state = std::mbstate_t{};
            const char *latin = transliteration(textChar(c));
            out += latin ? latin : "?";
        } else {
            out.append(buf, n);
        }
    }
    return out;
}

const char *transliteration(char32_t letter) noexcept
{
    if (int i = russianIndex(letter); i >= 0)
        return russianLatin[i];
    const OtherLetter *other = otherLetter(letter);
    return other ? other->latin : nullptr;
}

char cellTransliteration(char32_t letter) noexcept
{
    if (int i = russianIndex(letter); i >= 0)
        return russianCell[i];
    const OtherLetter *other = otherLetter(letter);
    return other ? other->cell : 0;
}

std::string fromUtf8(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        std::size_t len = b < 0x80             ? 1
                          : (b & 0xE0) == 0xC0 ? 2
                          : (b & 0xF0) == 0xE0 ? 3
                          : (b & 0xF8) == 0xF0 ? 4
                                               : 0;
        if (len == 0 || i + len > utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        char32_t u = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(utf8[i + k]);
            ok = ok && (t & 0xC0) == 0x80;
            u = (u << 6) | (t & 0x3F);
        }
        int c = ok ? detail::fromUnicodeText(u) : -1;
        out += c < 0 ? '?' : char(c);
        i += ok ? len : 1;
    }
    return out;
}

} // namespace cp866
