// The small types: TRect, TDrawBuffer, TCommandSet and the key helpers.

#include <tvision/tv.h>

#include <gtest/gtest.h>

#include <string>

TEST(Rect, IntersectUnionMoveGrow)
{
    TRect r(0, 0, 10, 5);
    // Intersecting keeps the larger near corner and the smaller far one: (5, 2) and (10, 5).
    r.intersect(TRect(5, 2, 20, 20));
    EXPECT_TRUE(r == TRect(5, 2, 10, 5));
    r.Union(TRect(0, 0, 1, 1));
    EXPECT_TRUE(r == TRect(0, 0, 10, 5));
    // move returns the rectangle itself, so the calls chain: (0, 0, 10, 5) moves to (2, 3, 12, 8),
    // then grows by one on every side.
    r.move(2, 3).grow(1, 1);
    EXPECT_TRUE(r == TRect(1, 2, 13, 9));
    // No width is enough to be empty, though the height is 6.
    EXPECT_TRUE(TRect(3, 3, 3, 9).isEmpty());
    EXPECT_TRUE(TRect(0, 0, 2, 2).contains({1, 1}));
    EXPECT_FALSE(TRect(0, 0, 2, 2).contains({2, 1})) << "the far edges are outside";
}

namespace
{

// A cell holds its character in the low byte and its attribute in the high one. The caller keeps n
// within the buffer.
std::string chars(const TDrawBuffer &b, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char(b.data[i] & 0xFF);
    return s;
}

// One digit per cell, from the low four bits of the attribute; it reads as a decimal digit only
// for values up to 9, which the tests keep to.
std::string attrs(const TDrawBuffer &b, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + (b.data[i] >> 8) % 16);
    return s;
}

} // namespace

TEST(DrawBuffer, MovesKeepWhatTheyAreToldToKeep)
{
    TDrawBuffer b;
    b.moveChar(0, '.', 0x01, 8);
    b.moveStr(1, "ab", 0);     // characters only
    b.moveChar(5, 0, 0x02, 2); // attributes only
    b.putChar(7, 'z');
    b.putAttribute(0, 0x03);
    EXPECT_EQ(chars(b, 8), ".ab....z");
    EXPECT_EQ(attrs(b, 8), "31111221");
    // "~" switches between the two colours of a pair and takes no cell.
    EXPECT_EQ(b.moveCStr(0, "~A~bc~D~", 0x0504), 4);
    EXPECT_EQ(chars(b, 4), "AbcD");
    // The text starts in the low byte's colour, 4, and the first "~" switches to the high byte's,
    // 5: A is 5, bc is 4, D is 5.
    EXPECT_EQ(attrs(b, 4), "5445");
    const char raw[] = {'x', 'y'};
    // The count bounds the copy, as raw has no terminating zero.
    b.moveBuf(2, raw, 0x06, 2);
    EXPECT_EQ(chars(b, 4), "Abxy");
    // Twelve characters less the two "~" marks.
    EXPECT_EQ(cstrlen("~Alt-X~ Exit"), 10);
    EXPECT_EQ(cstrlen(nullptr), 0);
}

TEST(DrawBuffer, WritesPastTheEndAreDropped)
{
    TDrawBuffer b;
    const std::string longText(maxViewWidth + 50, 'q');
    // Starting two cells before the end leaves room for two characters, and the result counts the
    // cells written, not the length of the text.
    EXPECT_EQ(b.moveStr(maxViewWidth - 2, longText.c_str(), 0x07), 2);
    b.moveChar(maxViewWidth - 1, 'r', 0x07, 100);
    b.moveChar(maxViewWidth + 5, 'r', 0x07, 100);
    // Only 'a' fits, in the last cell; it replaces the 'r' put there above, and the writes after
    // it must leave it alone.
    EXPECT_EQ(b.moveCStr(maxViewWidth - 1, "~ab~cd", 0x0102), 1);
    b.putChar(maxViewWidth, 's');
    b.putAttribute(maxViewWidth + 1, 0x07);
    EXPECT_EQ(b.data[maxViewWidth - 1] & 0xFF, 'a');
    EXPECT_EQ(b.moveStr(0, nullptr, 0x07), 0);
}

TEST(CommandSet, EnableDisableAndCompare)
{
    TCommandSet s;
    EXPECT_TRUE(s.isEmpty());
    s += cmOK;
    s += 255;
    EXPECT_TRUE(s.has(cmOK));
    EXPECT_TRUE(s.has(255));
    EXPECT_FALSE(s.has(cmCancel));
    EXPECT_TRUE(s.has(1000)) << "commands above 255 are always enabled";
    // Out of range is not treated alike on both sides: numbers above 255 count as enabled,
    // negative ones do not.
    EXPECT_FALSE(s.has(-1));
    s.enableCmd(-5);
    s.disableCmd(300); // out of range: ignored
    TCommandSet t;
    t += cmOK;
    // Subtracting a set removes just the commands it holds, so 255 survives in s.
    s -= t;
    EXPECT_FALSE(s.has(cmOK));
    EXPECT_TRUE(s.has(255));
    t += 255;
    t -= cmOK;
    EXPECT_TRUE(s == t);
}

// The enabled commands and the change flag are static in TView, shared by every test in the
// process.
TEST(CommandSet, TheWindowCommandsStartDisabledAndChangesAreNoticed)
{
    for (ushort cmd : {cmZoom, cmClose, cmResize, cmNext, cmPrev})
        EXPECT_FALSE(TView::commandEnabled(cmd)) << cmd;
    for (ushort cmd : {cmQuit, cmOK, cmCancel, ushort(1000)})
        EXPECT_TRUE(TView::commandEnabled(cmd)) << cmd;
    // Cleared first, so that the checks below see only the changes made here.
    TView::commandSetChanged = False;
    TView::enableCommand(cmOK);
    EXPECT_FALSE(TView::commandSetChanged) << "already enabled: no change";
    TView::disableCommand(cmOK);
    EXPECT_TRUE(TView::commandSetChanged);
    // Puts cmOK and the flag back for the tests that run later.
    TView::enableCommand(cmOK);
    TView::commandSetChanged = False;
}

TEST(Keys, AltCodesFollowTheKeyboardRows)
{
    struct Case {
        char c;
        ushort code;
    };
    // Letters of either case give the same code, and '\xF0' stands for Alt-Space.
    for (Case k : {Case{'q', kbAltQ}, Case{'P', kbAltP}, Case{'a', kbAltA}, Case{'L', kbAltL},
                   Case{'z', kbAltZ}, Case{'x', kbAltX}, Case{'M', kbAltM}, Case{'1', kbAlt1},
                   Case{'9', kbAlt9}, Case{'0', kbAlt0}, Case{'-', kbAltMinus},
                   Case{'=', kbAltEqual}, Case{'\xF0', kbAltSpace}}) {
        EXPECT_EQ(getAltCode(k.c), k.code) << k.c;
        // The way back yields capitals, so the four lower-case entries expect 'Q', 'A', 'Z' and
        // 'X'.
        EXPECT_EQ(getAltChar(k.code), k.c == 'q' || k.c == 'a' || k.c == 'z' || k.c == 'x'
                                          ? char(k.c - 'a' + 'A')
                                          : k.c);
    }
    EXPECT_EQ(getAltCode('!'), 0);
    EXPECT_EQ(getAltCode(0), 0);
    EXPECT_EQ(getAltChar(kbEnter), 0);
    EXPECT_EQ(getAltChar(kbF1), 0);
}

TEST(Keys, CtrlToArrowMapsTheWordStarKeys)
{
    struct Case {
        ushort in, out;
    };
    // The last three entries have no mapping and must come back unchanged.
    for (Case k :
         {Case{kbCtrlS, kbLeft}, Case{kbCtrlD, kbRight}, Case{kbCtrlE, kbUp}, Case{kbCtrlX, kbDown},
          Case{kbCtrlA, kbHome}, Case{kbCtrlF, kbEnd}, Case{kbCtrlG, kbDel}, Case{kbCtrlV, kbIns},
          Case{kbCtrlR, kbPgUp}, Case{kbCtrlC, kbPgDn}, Case{kbCtrlH, kbBack},
          Case{kbEnter, kbEnter}, Case{kbUp, kbUp}, Case{'s', 's'}})
        EXPECT_EQ(ctrlToArrow(k.in), k.out) << std::hex << k.in;
}

TEST(Keys, HotKeyIsTheUpperCasedMarkedCharacter)
{
    EXPECT_EQ(hotKey("~O~K"), 'O');
    EXPECT_EQ(hotKey("Se~e~k"), 'E');
    EXPECT_EQ(hotKey("--~>~"), '>');
    EXPECT_EQ(hotKey("\xA7\xA0~\xAF~"), '\x8F') << "CP866 letters are upper-cased too";
    EXPECT_EQ(hotKey("none"), 0);
    // A mark with nothing after it gives no hot key, the same 0 as text without marks.
    EXPECT_EQ(hotKey("end~"), 0);
    EXPECT_EQ(hotKey(nullptr), 0);
}
