#include <terminaloutput.h>

#include <tvision/codepage.h>

#include <gtest/gtest.h>

#include <cstdio>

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

} // namespace
