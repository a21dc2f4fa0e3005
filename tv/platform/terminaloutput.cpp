/*
 * Turns the cells of the text screen into what curses can draw, with no state of its own.
 * TTerminalPlatform caches the results: styleOf() keeps one terminalColor() per attribute, and
 * prepareGlyphs() runs terminalGlyph() over all 256 character codes. LC_CTYPE must therefore be
 * set before the glyphs are prepared, and a later change of locale needs them prepared again.
 */
#include "terminaloutput.h"

#include <base/codepage.h>

#include <climits>

namespace tv::platform
{

short ansiColor(int bios)
{
    // Bits 1 and 3 stay put while bits 0 and 2 swap: 6 (binary 0110) becomes 3 (0011), and 9
    // becomes 12.
    return short((bios & 0x0A) | ((bios & 1) << 2) | ((bios & 4) >> 2));
}

TTerminalColor terminalColor(uchar attr, int colors)
{
    int fore = attr & 0x0F, back = attr >> 4;
    if (colors >= 16)
        return {ansiColor(fore), ansiColor(back), false, false, false};
    if (colors >= 8) {
        int shownFore = fore & 7;
        // Equal attributes such as 0x77 are left alone, so deliberately hidden text stays hidden;
        // 0x7F would become 7 on 7, so its foreground turns into 0.
        if (shownFore == (back & 7) && fore != back) {
            // Green, cyan, brown and light grey are light backgrounds, the others dark.
            static constexpr bool lightBackground[8] = {false, false, true, true,
                                                        false, false, true, true};
            shownFore = lightBackground[back & 7] ? 0 : 7;
        }
        return {ansiColor(shownFore), ansiColor(back & 7), (fore & 8) != 0, false, false};
    }
    // The -1 makes styleOf() use pair 0 instead of allocating one.
    return {-1, -1, (fore & 8) != 0, (fore & 7) == 1, (back & 7) == 7};
}

char lineDrawingFallback(char32_t glyph)
{
    struct Pair {
        char32_t glyph;
        char acs;
    };
    // Double lines become single ones: the terminal has no others.
    static constexpr Pair table[] = {
        {0x2591, 'a'}, {0x2592, 'a'}, {0x2593, 'a'}, {0x2588, '0'}, {0x2584, '0'}, {0x258C, '0'},
        {0x2590, '0'}, {0x2580, '0'}, {0x25A0, '0'}, {0x2502, 'x'}, {0x2551, 'x'}, {0x2500, 'q'},
        {0x2550, 'q'}, {0x250C, 'l'}, {0x2554, 'l'}, {0x2553, 'l'}, {0x2552, 'l'}, {0x2510, 'k'},
        {0x2557, 'k'}, {0x2556, 'k'}, {0x2555, 'k'}, {0x2514, 'm'}, {0x255A, 'm'}, {0x2559, 'm'},
        {0x2558, 'm'}, {0x2518, 'j'}, {0x255D, 'j'}, {0x255C, 'j'}, {0x255B, 'j'}, {0x251C, 't'},
        {0x2560, 't'}, {0x255F, 't'}, {0x255E, 't'}, {0x2524, 'u'}, {0x2563, 'u'}, {0x2562, 'u'},
        {0x2561, 'u'}, {0x252C, 'w'}, {0x2566, 'w'}, {0x2565, 'w'}, {0x2564, 'w'}, {0x2534, 'v'},
        {0x2569, 'v'}, {0x2568, 'v'}, {0x2567, 'v'}, {0x253C, 'n'}, {0x256C, 'n'}, {0x256B, 'n'},
        {0x256A, 'n'}, {0x2191, '-'}, {0x25B2, '-'}, {0x2193, '.'}, {0x25BC, '.'}, {0x2192, '+'},
        {0x25BA, '+'}, {0x2190, ','}, {0x25C4, ','}, {0x2022, '~'}, {0x2219, '~'}, {0x00B7, '~'},
        {0x00B0, 'f'}, {0x2666, '`'},
    };
    for (const Pair &p : table)
        if (p.glyph == glyph)
            return p.acs;
    return 0;
}

TTerminalGlyph terminalGlyph(char32_t glyph)
{
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const wchar_t wide = wchar_t(glyph);
    if (std::wcrtomb(bytes, wide, &state) != std::size_t(-1) && wcwidth(wide) == 1)
        return {wide, 0};
    // The '?' is a placeholder: cell() ignores the text when lineDrawing is set.
    if (char acs = lineDrawingFallback(glyph))
        return {L'?', acs};
    if (char latin = cp866::cellTransliteration(glyph))
        return {wchar_t(latin), 0};
    return {glyph == 0x00A0 ? L' ' : L'?', 0};
}

} // namespace tv::platform
