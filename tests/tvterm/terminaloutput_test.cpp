#include <terminaloutput.h>

#include <base/codepage.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace
{

using namespace tv::platform;

TEST(TerminalColor, BiosColoursBecomeAnsiByExchangingRedAndBlue)
{
    // black blue green cyan red magenta brown grey, then the bright ones
    const short ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int bios = 0; bios < 16; ++bios)
        EXPECT_EQ(ansiColor(bios), ansi[bios]) << "BIOS colour " << bios;
}

TEST(TerminalColor, AttributesOnSixteenEightAndNoColours)
{
    struct Case {
        uchar attr;
        int colors;
        TTerminalColor shown;
    };
    const Case cases[] = {
        // All sixteen colours, in front and behind (the high bit is a bright background).
        {0x71, 256, {4, 7, false, false, false}},  // desktop: blue on light grey
        {0x1F, 16, {15, 4, false, false, false}},  // white on blue
        {0x4E, 16, {11, 1, false, false, false}},  // yellow on red
        {0xCF, 256, {15, 9, false, false, false}}, // error: white on light red
        // Eight colours: bright text as bold, the bright background lost.
        {0x1F, 8, {7, 4, true, false, false}},
        {0x2E, 8, {3, 2, true, false, false}},
        {0xCF, 8, {7, 1, true, false, false}},
        {0x30, 8, {0, 6, false, false, false}},
        // Text only brighter than its background takes the colour that stands out from it:
        // the active frame and title (white on light grey), a dark grey on black.
        {0x7F, 8, {0, 7, true, false, false}},
        {0x3B, 8, {0, 6, true, false, false}},
        {0x19, 8, {7, 4, true, false, false}},
        {0x08, 8, {7, 0, true, false, false}},
        {0xF7, 8, {0, 7, false, false, false}}, // the bright background lost
        // No colours: styles.
        {0x70, 0, {-1, -1, false, false, true}}, // status line: reversed
        {0x0F, 0, {-1, -1, true, false, false}},
        {0x01, 0, {-1, -1, false, true, false}},
        {0x07, 2, {-1, -1, false, false, false}},
    };
    for (const Case &c : cases) {
        TTerminalColor got = terminalColor(c.attr, c.colors);
        EXPECT_EQ(got, c.shown) << std::hex << "attribute 0x" << int(c.attr) << std::dec << " on "
                                << c.colors << " colours: fg " << got.fg << " bg " << got.bg
                                << " bold " << got.bold << " underline " << got.underline
                                << " reverse " << got.reverse;
    }
}

TEST(TerminalColor, NoTextIsDrawnInItsBackgroundsColourOnAnyColourCount)
{
    // Every attribute whose text and background differ, which covers each one the
    // application's palettes hold.
    for (int colors : {8, 15, 16, 88, 256}) {
        for (int attr = 0; attr < 0x100; ++attr) {
            if ((attr & 0x0F) == (attr >> 4))
                continue;
            const TTerminalColor c = terminalColor(uchar(attr), colors);
            EXPECT_NE(c.fg, c.bg) << std::hex << "attribute 0x" << attr << std::dec << " on "
                                  << colors << " colours";
        }
    }
}

TEST(LineDrawingFallback, EveryBoxAndShadeGlyphHasAStandIn)
{
    for (int c = 0xB0; c <= 0xDF; ++c)
        EXPECT_NE(lineDrawingFallback(cp866::glyph(uchar(c))), 0) << std::hex << c;
    EXPECT_EQ(lineDrawingFallback(cp866::glyph(0xC4)), 'q'); // ─
    EXPECT_EQ(lineDrawingFallback(cp866::glyph(0xCD)), 'q'); // ═ as a single line
    EXPECT_EQ(lineDrawingFallback(cp866::glyph(0xC9)), 'l'); // ╔
    EXPECT_EQ(lineDrawingFallback(cp866::glyph(0x1E)), '-'); // ▲ as the up arrow
    EXPECT_EQ(lineDrawingFallback(cp866::glyph(0x86)), 0);   // Ж has none
}

/// Sets the C library's LC_CTYPE for one test and puts the one before it back.
class CharacterLocale
{
public:
    explicit CharacterLocale(const char *name) : before(std::setlocale(LC_CTYPE, nullptr))
    {
        ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, before.c_str()); }
    bool ok = false;

private:
    std::string before;
};

TEST(TerminalGlyph, WithoutCyrillicLettersAreLatinAndOtherGlyphsKeepTheirStandIns)
{
    CharacterLocale ascii("C");
    ASSERT_TRUE(ascii.ok);
    struct Case {
        char32_t glyph;
        TTerminalGlyph shown;
    };
    const Case cases[] = {
        {U'A', {L'A', 0}},   {U'Щ', {L'S', 0}},   {U'ж', {L'z', 0}},   {U'ю', {L'u', 0}},
        {U'Ё', {L'E', 0}},   {U'─', {L'?', 'q'}}, {U'▒', {L'?', 'a'}}, {U'☺', {L'?', 0}},
        {0x00A0, {L' ', 0}}, {U'№', {L'?', 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminalGlyph(c.glyph), c.shown) << "U+" << std::hex << unsigned(c.glyph);
    // Every cell of code page 866 becomes one printable ASCII character or a stand-in.
    for (int b = 0; b < 0x100; ++b) {
        const TTerminalGlyph g = terminalGlyph(cp866::glyph(uchar(b)));
        EXPECT_TRUE(g.lineDrawing || (g.text >= 0x20 && g.text < 0x7F)) << std::hex << b;
    }
}

TEST(TerminalGlyph, AnEncodingWithCyrillicShowsTheLettersThemselves)
{
    CharacterLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    EXPECT_EQ(terminalGlyph(U'Щ'), (TTerminalGlyph{L'Щ', 0}));
    EXPECT_EQ(terminalGlyph(U'─'), (TTerminalGlyph{L'─', 0}));
    EXPECT_EQ(terminalGlyph(U'☺'), (TTerminalGlyph{L'☺', 0}));
}

} // namespace
