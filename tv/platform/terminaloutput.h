#pragma once
// How the ncursesw terminal shows a cell: the BIOS attribute byte as terminal colours and
// styles, and the glyphs the terminal's encoding cannot show as line-drawing characters or
// Latin letters.

#include <tvision/ttypes.h>

#include <cwchar>

namespace tv::platform
{

/// A BIOS attribute (background * 16 + foreground) as a terminal shows it.
struct TTerminalColor {
    short fg, bg; ///< terminal colour numbers (ANSI order), -1 when there are no colours
    bool bold, underline, reverse;
    friend bool operator==(const TTerminalColor &, const TTerminalColor &) = default;
};

/// The attribute on a terminal with this many colours: 16 or more show all sixteen BIOS
/// colours, in front and behind; 8 show the bright foregrounds as bold and lose the bright
/// backgrounds, and text whose colour differs from its background only in brightness (white
/// on light grey) takes black or light grey, whichever stands out from the background, so no
/// text is drawn in its own background's colour where bold is not shown bright; fewer fall
/// back to styles (bright as bold, blue text underlined, a light grey background reversed).
TTerminalColor terminalColor(uchar attr, int colors);

/// The BIOS colour number (0-15) as the terminal's: the PC orders blue, green, red in its
/// low bits, ANSI red, green, blue, so the red and blue bits change places.
short ansiColor(int bios);

/// The VT100 line-drawing character (as curses' ACS_ macros name them: 'q' a horizontal line,
/// 'a' a checker board, ...) that stands in for a glyph the terminal's encoding lacks; 0 when
/// there is none.
char lineDrawingFallback(char32_t glyph);

/// How a glyph goes to the terminal in the C library's current LC_CTYPE encoding.
struct TTerminalGlyph {
    wchar_t text;     ///< the character written, when lineDrawing is 0
    char lineDrawing; ///< the VT100 line-drawing stand-in (lineDrawingFallback), 0 when none
    friend bool operator==(const TTerminalGlyph &, const TTerminalGlyph &) = default;
};

/// The glyph itself where the encoding has it and it takes one cell; otherwise its
/// line-drawing stand-in, the Latin letter of a Cyrillic one (cp866::cellTransliteration), a
/// blank for the no-break space, or '?'.
TTerminalGlyph terminalGlyph(char32_t glyph);

} // namespace tv::platform
