#include <keydecoder.h>

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/views.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <iconv.h>

namespace
{

using namespace tv::platform;

// The first moment at which a lone Esc fed at time 0 is decided: the limit is inclusive, so next()
// still gives nothing at later - 1 and gives the key at later.
constexpr uint64_t later = TKeyDecoder::escDelayMs;

/// Everything the decoder makes of the bytes, fed at time 0, once the Esc delay has passed;
/// the bytes are in the encoding the codeset names (UTF-8 when none).
std::vector<TRawInput> decode(const std::string &bytes, bool oneByOne = false,
                              const char *codeset = nullptr)
{
    // A new decoder for each call, so that no unfinished bytes, held mouse buttons or open paste
    // pass from one case to the next.
    TKeyDecoder d;
    if (codeset)
        d.setCodeset(codeset);
    std::vector<TRawInput> out;
    TRawInput in{};
    if (oneByOne) {
        for (char c : bytes) {
            // The decoder is drained after each single byte, so every prefix of a sequence has to
            // be held back rather than delivered as keys of its own. The time stays 0 throughout,
            // which keeps the delay from running out between bytes.
            d.feed(std::string_view(&c, 1), 0);
            while (d.next(in, 0))
                out.push_back(in);
        }
    } else {
        d.feed(bytes, 0);
        while (d.next(in, 0))
            out.push_back(in);
    }
    // The jump in time settles what is still open: a lone Esc becomes the Esc key, ESC O becomes
    // Alt+O, and a half-finished control sequence is dropped.
    while (d.next(in, later))
        out.push_back(in);
    // -1 means that nothing waits for the delay any more. It is asked after the last next(),
    // because that call is what settles the remaining bytes.
    EXPECT_EQ(d.msUntilDecided(later), -1) << "bytes left undecided";
    return out;
}

// Makes input readable in failure messages: ESC [ A comes out as \x1B[A. A space is escaped too,
// since the range starts at 0x21, so it can be seen at the end of a line.
std::string hex(const std::string &bytes)
{
    std::string out;
    // Room for a backslash, an x, two hex digits and the closing NUL. Two digits suffice because
    // the loop reads unsigned chars; a negative char would be widened and print as eight.
    char b[5];
    for (unsigned char c : bytes) {
        if (c >= 0x21 && c < 0x7F) {
            out += char(c);
        } else {
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

// One input that must give exactly one key. The state is compared as a whole, so a modifier too
// many fails as well as one missing. A literal assigned to bytes ends at its first NUL; input
// containing one needs the constructor that takes a length.
struct KeyCase {
    const char *what;
    std::string bytes;
    ushort keyCode;
    ushort state;
};

// Terminal sequences do not tell the left modifier keys from the right ones; the expected states
// use the left flags for Ctrl and Alt.
constexpr ushort shift = kbShift, ctrl = kbLeftCtrl, alt = kbLeftAlt;

// In the xterm forms the number after the semicolon is 1 plus a sum of shift 1, alt 2, ctrl 4 and
// meta 8: 6 is 1+4+1, ctrl with shift, and 9 is 1+8, meta, expected as Alt. With ctrl and shift
// together the key code is the Ctrl one and shift shows in the state alone. A hex escape in a
// literal swallows all hex digits after it, which is why the alt+1 row splits its string before
// the 1.
const KeyCase keyCases[] = {
    // Cursor keys: normal and application mode, xterm modifiers, rxvt's own forms.
    {"up", "\x1b[A", kbUp, 0},
    {"up, application mode", "\x1bOA", kbUp, 0},
    {"down", "\x1b[B", kbDown, 0},
    {"right", "\x1b[C", kbRight, 0},
    {"left", "\x1b[D", kbLeft, 0},
    {"shift+right", "\x1b[1;2C", kbRight, shift},
    {"ctrl+up", "\x1b[1;5A", kbCtrlUp, ctrl},
    {"ctrl+left", "\x1b[1;5D", kbCtrlLeft, ctrl},
    {"alt+left", "\x1b[1;3D", kbAltLeft, alt},
    {"ctrl+shift+right", "\x1b[1;6C", kbCtrlRight, ctrl | shift},
    {"meta+down (alt)", "\x1b[1;9B", kbAltDown, alt},
    {"rxvt shift+up", "\x1b[a", kbUp, shift},
    {"rxvt ctrl+left", "\x1bOd", kbCtrlLeft, ctrl},
    {"alt+up as ESC ESC [ A", "\x1b\x1b[A", kbAltUp, alt},
    {"home", "\x1b[H", kbHome, 0},
    {"end", "\x1b[F", kbEnd, 0},
    {"home, application mode", "\x1bOH", kbHome, 0},
    {"home, vt220", "\x1b[1~", kbHome, 0},
    {"end, vt220", "\x1b[4~", kbEnd, 0},
    {"home, rxvt", "\x1b[7~", kbHome, 0},
    {"end, rxvt", "\x1b[8~", kbEnd, 0},
    {"ctrl+home", "\x1b[1;5H", kbCtrlHome, ctrl},
    {"ctrl+end, rxvt", "\x1b[8^", kbCtrlEnd, ctrl},
    {"page up", "\x1b[5~", kbPgUp, 0},
    {"page down", "\x1b[6~", kbPgDn, 0},
    {"ctrl+page down", "\x1b[6;5~", kbCtrlPgDn, ctrl},
    {"ctrl+page up", "\x1b[5;5~", kbCtrlPgUp, ctrl},
    {"insert", "\x1b[2~", kbIns, 0},
    {"shift+insert", "\x1b[2;2~", kbShiftIns, shift},
    {"ctrl+insert", "\x1b[2;5~", kbCtrlIns, ctrl},
    {"delete", "\x1b[3~", kbDel, 0},
    {"shift+delete", "\x1b[3;2~", kbShiftDel, shift},
    {"shift+delete, rxvt", "\x1b[3$", kbShiftDel, shift},
    {"ctrl+delete", "\x1b[3;5~", kbCtrlDel, ctrl},
    {"alt+delete", "\x1b[3;3~", kbAltDel, alt},
    // Function keys of xterm, vt220/rxvt and the Linux console.
    {"F1, xterm", "\x1bOP", kbF1, 0},
    {"F4, xterm", "\x1bOS", kbF4, 0},
    {"F1, vt220", "\x1b[11~", kbF1, 0},
    {"F1, Linux console", "\x1b[[A", kbF1, 0},
    {"F5, Linux console", "\x1b[[E", kbF5, 0},
    {"F5", "\x1b[15~", kbF5, 0},
    {"F6", "\x1b[17~", kbF6, 0},
    {"F10", "\x1b[21~", kbF10, 0},
    {"F11", "\x1b[23~", kbF11, 0},
    {"F12", "\x1b[24~", kbF12, 0},
    {"shift+F1", "\x1b[1;2P", kbShiftF1, shift},
    {"shift+F1, old xterm", "\x1bO2P", kbShiftF1, shift},
    {"alt+F3", "\x1b[1;3R", kbAltF3, alt},
    {"alt+F3, vt220 form", "\x1b[13;3~", kbAltF3, alt},
    {"ctrl+F5", "\x1b[15;5~", kbCtrlF5, ctrl},
    {"ctrl+F5, rxvt", "\x1b[15^", kbCtrlF5, ctrl},
    {"shift+F10", "\x1b[21;2~", kbShiftF10, shift},
    {"shift+F3, rxvt and Linux console", "\x1b[25~", kbShiftF3, shift},
    {"shift+F10, rxvt and Linux console", "\x1b[34~", kbShiftF10, shift},
    {"ctrl+F12", "\x1b[24;5~", 0x8A00, ctrl},
    // Tab, Enter, Backspace, Esc and the keypad.
    {"tab", "\t", kbTab, 0},
    {"shift+tab", "\x1b[Z", kbShiftTab, shift},
    {"enter (CR)", "\r", kbEnter, 0},
    {"enter (LF)", "\n", kbEnter, 0},
    {"keypad enter", "\x1bOM", kbEnter, 0},
    {"backspace (DEL)", "\x7f", kbBack, 0},
    {"backspace (^H)", "\x08", kbBack, 0},
    {"keypad plus", "\x1bOk", kbGrayPlus, 0},
    {"keypad minus", "\x1bOm", kbGrayMinus, 0},
    {"keypad 7", "\x1bOw", '7', 0},
    {"ctrl+enter, extended keys", "\x1b[13;5u", kbCtrlEnter, ctrl},
    // Control and Alt combinations.
    {"ctrl+a", "\x01", kbCtrlA, ctrl},
    {"ctrl+c (raw mode)", "\x03", kbCtrlC, ctrl},
    {"ctrl+z", "\x1a", kbCtrlZ, ctrl},
    {"ctrl+a, extended keys", "\x1b[97;5u", kbCtrlA, ctrl},
    {"alt+x", "\x1bx", kbAltX, alt},
    {"alt+shift+x", "\x1bX", kbAltX, alt},
    {"alt+1",
     "\x1b"
     "1",
     kbAlt1, alt},
    {"alt+minus", "\x1b-", kbAltMinus, alt},
    {"alt+space", "\x1b ", kbAltSpace, alt},
    {"alt+enter", "\x1b\r", kbAltEnter, alt},
    {"alt+tab", "\x1b\t", kbAltTab, alt},
    {"alt+backspace", "\x1b\x7f", kbAltBack, alt},
    {"alt+x with the Russian layout (ч)", "\x1b\xd1\x87", kbAltX, alt},
    {"alt+f with the Russian layout (А)", "\x1b\xd0\x90", kbAltF, alt},
    // Characters: ASCII as itself, Cyrillic as its CP866 byte.
    {"x", "x", 'x', 0},
    {"capital A", "A", 'A', 0},
    {"space", " ", ' ', 0},
    {"zhe", "ж", 0xA6, 0},
    {"capital ZHE", "Ж", 0x86, 0},
    {"yo", "ё", 0xF1, 0},
    {"numero sign", "№", 0xFC, 0},
};

TEST(KeyDecoder, SequencesBecomeTurboVisionKeys)
{
    for (const KeyCase &c : keyCases) {
        // Both ways must agree, since a read from a terminal may end anywhere within a sequence.
        for (bool oneByOne : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + " " + hex(c.bytes) +
                         (oneByOne ? ", fed byte by byte" : ""));
            std::vector<TRawInput> got = decode(c.bytes, oneByOne);
            // An ASSERT because got[0] below needs an element; a failure here ends the test and
            // leaves the later rows unchecked.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].kind, TRawInput::key);
            EXPECT_EQ(got[0].keyDown.keyCode, c.keyCode);
            EXPECT_EQ(got[0].keyDown.controlKeyState, c.state);
        }
    }
}

TEST(KeyDecoder, CharCodeIsTheCp866ByteOfEveryCyrillicLetter)
{
    // 0x80 to 0xAF holds 48 letters and 0xE0 to 0xF1 another 18, together the 33 Russian letters
    // in both cases. The counter is an int, as a signed char could not hold these values.
    for (int c = 0x80; c <= 0xF1; ++c) {
        if (c >= 0xB0 && c < 0xE0)
            continue; // box drawing: not typed
        // The way back from the expected result: the code page byte is turned into the UTF-8 a
        // terminal would send, and the decoder has to arrive at the same byte.
        std::string typed = cp866::toUtf8(std::string(1, char(c)));
        SCOPED_TRACE(typed);
        std::vector<TRawInput> got = decode(typed);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].keyDown.charScan.charCode, c);
        // With scan code 0 the key code equals the character code, which is what lets other tests
        // compare keyCode with values such as 0xA6.
        EXPECT_EQ(got[0].keyDown.charScan.scanCode, 0);
    }
}

/// The keys typed, as UTF-8 text (each key a character of code page 866).
std::string typedText(const std::vector<TRawInput> &inputs)
{
    std::string text;
    for (const TRawInput &in : inputs)
        text += cp866::toUtf8(std::string(1, char(in.keyDown.keyCode)));
    return text;
}

TEST(KeyDecoder, CharactersCp866LacksAreTypedAsTheirLikenessOrRefused)
{
    struct Case {
        const char *typed, *keys;
        int refused;
    };
    const Case cases[] = {
        {"a—b–c", "a-b-c", 0},
        {"«Маяк» “BBC” „x”", "\"Маяк\" \"BBC\" \"x\"", 0},
        {"it’s", "it's", 0},
        {"Wait…", "Wait...", 0},
        {"5€", "5EUR", 0},
        {"a\u00a0b", "a b", 0}, // the no-break space as a plain blank, not CP866's own
        // An emoji (four bytes) and a PC graphic glyph that is no typed character: refused.
        {"a😀b☺c", "abc", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        for (bool oneByOne : {false, true}) {
            TKeyDecoder d;
            std::vector<TRawInput> got;
            TRawInput in{};
            const std::string bytes = c.typed;
            if (oneByOne)
                for (char ch : bytes) {
                    d.feed(std::string_view(&ch, 1), 0);
                    while (d.next(in, 0))
                        got.push_back(in);
                }
            else {
                d.feed(bytes, 0);
                while (d.next(in, 0))
                    got.push_back(in);
            }
            EXPECT_EQ(typedText(got), c.keys);
            EXPECT_EQ(d.takeRefused(), c.refused);
            EXPECT_EQ(d.takeRefused(), 0) << "told once";
        }
    }
    // The likeness of a pasted character is pasted too, every key of it.
    for (const TRawInput &k : decode("\x1b[200~…\x1b[201~"))
        EXPECT_TRUE(k.keyDown.controlKeyState & kbPaste);
    EXPECT_EQ(typedText(decode("\x1b[200~…\x1b[201~")), "...");
}

/// The text converted from one encoding to another by the C library; false when a character
/// of it has no form in the target encoding.
bool convert(const std::string &text, const char *from, const char *to, std::string &out)
{
    // iconv_open takes the target first, the reverse of this function's own parameter order. An
    // encoding the C library does not know also makes the result false, with out left as it was.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    std::string in = text;
    // Limits the converted text to 64 bytes; a longer one makes iconv fail and the result false.
    // The longest text here, the Russian line, takes 47 bytes in an 8-bit encoding.
    char buf[64];
    char *src = in.data(), *dst = buf;
    std::size_t srcLeft = in.size(), dstLeft = sizeof buf;
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != std::size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    // dstLeft has shrunk by the bytes written, so the difference is the length. This happens after
    // a failed conversion too: out may then hold a converted beginning, and a caller must look at
    // the result before using it.
    out.assign(buf, sizeof buf - dstLeft);
    return ok;
}

/// The keys and their states, for comparing what two inputs gave.
std::vector<std::pair<ushort, ushort>> keysOf(const std::vector<TRawInput> &inputs)
{
    std::vector<std::pair<ushort, ushort>> keys;
    for (const TRawInput &in : inputs)
        keys.emplace_back(in.keyDown.keyCode, in.keyDown.controlKeyState);
    return keys;
}

// The 8-bit encodings of Cyrillic locales, each as nl_langinfo(CODESET) names it on glibc and
// as the C library's converter knows it.
struct Codeset {
    const char *name;
    const char *converter;
};

// GoogleTest finds this by its name and signature when it prints a parameter; without it the
// output would show the raw bytes of the two pointers.
void PrintTo(const Codeset &cs, std::ostream *os)
{
    *os << cs.name;
}

/// Any 8-bit encoding a terminal types in.
class KeyDecoderEncoding : public testing::TestWithParam<Codeset>
{
};
/// The encodings that have the Russian alphabet.
class KeyDecoderCyrillic : public testing::TestWithParam<Codeset>
{
};

// GoogleTest accepts no hyphens in a parameter's name, so ISO-8859-5 becomes ISO88595. The names
// must stay distinct within a suite after this. The cast is needed because isalnum is undefined
// for negative values other than EOF.
std::string codesetName(const testing::TestParamInfo<Codeset> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

// Used by both suites, so an entry added here must be able to express the whole Russian alphabet,
// ё included; otherwise the conversion in the Cyrillic test fails.
const Codeset cyrillicCodesets[] = {
    {"KOI8-R", "KOI8-R"},         {"KOI8-U", "KOI8-U"}, {"IBM866", "IBM866"},
    {"ISO-8859-5", "ISO-8859-5"}, {"CP1251", "CP1251"},
};

INSTANTIATE_TEST_SUITE_P(Cyrillic, KeyDecoderCyrillic, testing::ValuesIn(cyrillicCodesets),
                         codesetName);
INSTANTIATE_TEST_SUITE_P(Cyrillic, KeyDecoderEncoding, testing::ValuesIn(cyrillicCodesets),
                         codesetName);
// Latin-1 joins the general suite alone: it has no Cyrillic letters, so the Russian sample text
// could not be converted to it.
INSTANTIATE_TEST_SUITE_P(Latin, KeyDecoderEncoding,
                         testing::Values(Codeset{"ISO-8859-1", "ISO-8859-1"}), codesetName);

TEST_P(KeyDecoderEncoding, EveryByteGivesTheKeyItsCharacterGivesInUtf8)
{
    // The C library's converter is the reference: each byte from 0x80 is the same key (or the
    // same nothing, where code page 866 lacks the character) as its character typed in UTF-8,
    // alone and after Esc (Alt with it).
    const Codeset &cs = GetParam();
    for (int b = 0x80; b < 0x100; ++b) {
        const std::string byte(1, char(b));
        std::string utf8;
        // U+0080 to U+009F are the pairs C2 80 to C2 9F in UTF-8. Byte 0x85 of ISO-8859-5 gives C2
        // 85 and is cleared, while 0xA0 gives C2 A0, a no-break space, and goes on to the
        // comparison. Clearing also discards whatever a failed conversion left behind.
        if (!convert(byte, cs.converter, "UTF-8", utf8) ||
            (utf8.size() == 2 && uchar(utf8[0]) == 0xC2 && uchar(utf8[1]) < 0xA0))
            utf8.clear(); // no character at all, or a C1 control: no key either way
        SCOPED_TRACE(hex(byte) + " is \"" + utf8 + "\"");
        for (bool oneByOne : {false, true})
            EXPECT_EQ(keysOf(decode(byte, oneByOne, cs.name)), keysOf(decode(utf8)));
        // Without a character the expected list has to be written as empty: decoding "\x1b" plus
        // an empty string would give the Esc key, whereas Esc followed by a byte without a key
        // must give nothing.
        const auto altKeys = utf8.empty() ? keysOf({}) : keysOf(decode("\x1b" + utf8));
        EXPECT_EQ(keysOf(decode("\x1b" + byte, false, cs.name)), altKeys);
    }
}

TEST_P(KeyDecoderCyrillic, TypedRussianArrivesAsTheProgramsText)
{
    const Codeset &cs = GetParam();
    const std::string russian = "Ваша радиоплата: ЁЖЗЙЩЪЫЬЭЮЯ ёжзйщъыьэюя, 101.7";
    std::string typed;
    ASSERT_TRUE(convert(russian, "UTF-8", cs.converter, typed));
    std::string text;
    for (const TRawInput &in : decode(typed, false, cs.name)) {
        // Capital letters carry no shift flag: the terminal sends the finished character, not the
        // keys that made it.
        EXPECT_EQ(in.keyDown.controlKeyState, 0);
        text += char(in.keyDown.charScan.charCode);
    }
    EXPECT_EQ(text, cp866::fromUtf8(russian));
    // Alt with a letter of the Russian layout is Alt with the key's Latin letter.
    std::string ef;
    ASSERT_TRUE(convert("ф", "UTF-8", cs.converter, ef));
    // ф sits on the key of the Latin A, hence Alt+A. One pair in the list also means that no
    // separate Esc or letter comes along.
    EXPECT_EQ(keysOf(decode("\x1b" + ef, false, cs.name)),
              (std::vector<std::pair<ushort, ushort>>{{kbAltA, kbLeftAlt}}));
}

TEST(KeyDecoder, TheCodesetNameDecidesAndAnUnknownOneIsReadAsUtf8)
{
    struct Case {
        const char *codeset;
        std::string typed;
        std::vector<ushort> keys;
    };
    // ж is 0xD6 in both KOI8-R and ISO 8859-5, so that byte alone would not tell the two tables
    // apart; Ж does, being 0xF6 in one and 0xB6 in the other. The last row starts with a known
    // name and must still fall back to UTF-8, so matching a mere beginning is not enough.
    const Case cases[] = {
        {"KOI8-R", "\xd6\xf6", {0xA6, 0x86}}, // ж Ж
        {"koi8r", "\xd6", {0xA6}},            // as BSD's and older libraries name it
        {"CP866", "\xa6\x86", {0xA6, 0x86}},
        {"866", "\xa6", {0xA6}},
        {"ISO8859-5", "\xd6\xb6", {0xA6, 0x86}},
        {"windows-1251", "\xe6", {0xA6}},
        {"UTF-8", "ж", {0xA6}},
        {"utf8", "ж", {0xA6}},
        // The C locale's ASCII and encodings without a table here: the terminal most likely
        // sends UTF-8 whatever the locale says, so it is read as UTF-8.
        {"ANSI_X3.4-1968", "ж", {0xA6}},
        {"EUC-JP", "ж", {0xA6}},
        {"", "ж", {0xA6}},
        {"KOI8-R-AND-A-VERY-LONG-NAME", "ж", {0xA6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.codeset) + " " + hex(c.typed));
        std::vector<ushort> keys;
        for (const TRawInput &in : decode(c.typed, true, c.codeset))
            keys.push_back(in.keyDown.keyCode);
        EXPECT_EQ(keys, c.keys);
    }
    // A decoder told another encoding reads that one from then on.
    TKeyDecoder d;
    TRawInput in{};
    d.setCodeset("KOI8-R");
    d.setCodeset("UTF-8");
    d.feed("ж", 0);
    ASSERT_TRUE(d.next(in, 0));
    EXPECT_EQ(in.keyDown.keyCode, 0xA6);
}

TEST(KeyDecoder, EscAloneIsTheEscKeyOnlyAfterTheDelay)
{
    TKeyDecoder d;
    TRawInput in{};
    // Starts at 1000 rather than 0 to show that the delay counts from the moment the byte was fed.
    d.feed("\x1b", 1000);
    EXPECT_FALSE(d.next(in, 1000));
    // 10 ms have passed since the feed, so the remaining wait is shorter by 10. A caller can use
    // this value as its timeout before asking again.
    EXPECT_EQ(d.msUntilDecided(1010), TKeyDecoder::escDelayMs - 10);
    EXPECT_FALSE(d.next(in, 1000 + later - 1));
    ASSERT_TRUE(d.next(in, 1000 + later));
    EXPECT_EQ(in.keyDown.keyCode, kbEsc);
    EXPECT_EQ(d.msUntilDecided(1000 + later), -1);
    EXPECT_FALSE(d.next(in, 2000));
}

TEST(KeyDecoder, EscThenALetterWithinTheDelayIsAlt)
{
    TKeyDecoder d;
    TRawInput in{};
    d.feed("\x1b", 0);
    // Asking too early must leave the Esc in place, or the x that follows could not become Alt+X.
    EXPECT_FALSE(d.next(in, 10));
    d.feed("x", 10);
    ASSERT_TRUE(d.next(in, 10));
    EXPECT_EQ(in.keyDown.keyCode, kbAltX);
    EXPECT_EQ(in.keyDown.controlKeyState, kbLeftAlt);
}

TEST(KeyDecoder, EscThenALetterAfterTheDelayAreTwoKeys)
{
    TKeyDecoder d;
    TRawInput in{};
    d.feed("\x1b", 0);
    // The Esc is taken out before the letter is fed, so nothing is left for the x to combine with.
    ASSERT_TRUE(d.next(in, later + 5));
    EXPECT_EQ(in.keyDown.keyCode, kbEsc);
    d.feed("x", later + 10);
    ASSERT_TRUE(d.next(in, later + 10));
    EXPECT_EQ(in.keyDown.keyCode, 'x');
}

TEST(KeyDecoder, UnfinishedSequencesAreDecidedByTheDelay)
{
    // Alt+O starts like the keypad's sequences, Alt+[ like every control sequence.
    std::vector<TRawInput> got = decode("\x1bO");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].keyDown.keyCode, kbAltO);
    EXPECT_TRUE(decode("\x1b[").empty());
    EXPECT_TRUE(decode("\x1b[1;5").empty());
    // Two Esc presses that arrive together are two Esc keys.
    got = decode("\x1b\x1b");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].keyDown.keyCode, kbEsc);
    EXPECT_EQ(got[1].keyDown.keyCode, kbEsc);
    // Only what is unfinished waits: a complete key before it is delivered at once.
    TKeyDecoder d;
    TRawInput in{};
    d.feed("a\x1b[1;", 0);
    ASSERT_TRUE(d.next(in, 0));
    EXPECT_EQ(in.keyDown.keyCode, 'a');
    EXPECT_FALSE(d.next(in, 0));
    // The second piece completes ESC [ 1 ; 5 A. The first piece must have been kept whole across
    // the next() that returned false.
    d.feed("5A", 3);
    ASSERT_TRUE(d.next(in, 3));
    EXPECT_EQ(in.keyDown.keyCode, kbCtrlUp);
}

TEST(KeyDecoder, SplitUtf8WaitsForItsLastByte)
{
    TKeyDecoder d;
    TRawInput in{};
    d.feed("\xd0", 0);
    EXPECT_FALSE(d.next(in, 5));
    d.feed("\xb6", 6);
    ASSERT_TRUE(d.next(in, 6));
    EXPECT_EQ(in.keyDown.keyCode, 0xA6); // ж
    // A first half that nothing completes is dropped after the delay.
    d.feed("\xd0", 10);
    // The bytes were fed at 10, so the delay ends exactly here. This call gives no key but clears
    // the half character, which the following check for -1 confirms.
    EXPECT_FALSE(d.next(in, 10 + later));
    EXPECT_EQ(d.msUntilDecided(10 + later), -1);
}

TEST(KeyDecoder, SequencesBrokenOffOrUnknownAreDropped)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<ushort> keys;
    };
    // The z at the end of most rows must arrive as itself: it shows that the decoder dropped the
    // right number of bytes and reads normally again. Digits too many for an integer must not
    // disturb the sequence, which still ends as Up. The overlong forms C0 AF and E0 80 AF both
    // spell a slash and must not yield one. The NUL row gives its length explicitly, as the
    // literal would otherwise end before the z.
    const Case cases[] = {
        {"a control character cuts a sequence short", "\x1b[1\x03", {kbCtrlC}},
        {"paste brackets carry no key", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
        {"focus reports", "\x1b[I\x1b[Oz", {'z'}},
        {"keypad 5 (begin)", "\x1b[Ez", {'z'}},
        {"unknown number", "\x1b[99~z", {'z'}},
        {"private reply", "\x1b[?1;2cz", {'z'}},
        {"intermediate byte", "\x1b[1 qz", {'z'}},
        {"huge numbers", "\x1b[99999999999999999999;99999999999A", {kbUp}},
        {"stray UTF-8 continuation bytes", "\x80\xbfz", {'z'}},
        {"overlong UTF-8", "\xc0\xaf\xe0\x80\xafz", {'z'}},
        {"UTF-8 cut short", "\xd0z", {'z'}},
        {"NUL", std::string("\0z", 2), {'z'}},
        {"alt+comma has no key", "\x1b,z", {'z'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + hex(c.bytes));
        std::vector<TRawInput> got = decode(c.bytes);
        std::vector<ushort> keys;
        for (const TRawInput &in : got)
            keys.push_back(in.keyDown.keyCode);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, APastedTextIsTypedOnlyAndItsLineEndsAndKeysActNot)
{
    // Between the brackets every character is typed, flagged as pasted; line ends and tabs
    // are blanks, Esc and the keys' sequences are not keys there. After the paste they are
    // again.
    const std::string bytes = "\x1b[200~Радио\r\nMa\tяк\x1b[A\x1b\r\x1b[201~\r\x1b[A";
    for (bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "byte by byte" : "at once");
        std::vector<std::string> got;
        for (const TRawInput &in : decode(bytes, oneByOne)) {
            const ushort k = in.keyDown.keyCode;
            std::string text = k >= 0x20 && k < 0x100 ? cp866::toUtf8(std::string(1, char(k)))
                               : k == kbEnter         ? "Enter"
                               : k == kbUp            ? "Up"
                                                      : std::to_string(k);
            if (in.keyDown.controlKeyState & kbPaste)
                text += " pasted";
            got.push_back(text);
        }
        // The line end (CR LF) and the tab each become one blank between the words.
        EXPECT_EQ(got,
                  (std::vector<std::string>{"Р pasted", "а pasted", "д pasted", "и pasted",
                                            "о pasted", "  pasted", "M pasted", "a pasted",
                                            "  pasted", "я pasted", "к pasted", "Enter", "Up"}));
    }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedAndInputGoesOn)
{
    // The final A would make this a cursor key if the thousand digits were accepted. The checks
    // demand just that no Up appears and that the x comes last; whether some of the digits arrive
    // as characters is left open.
    std::string bytes = "\x1b[" + std::string(1000, '1') + "Ax";
    std::vector<TRawInput> got = decode(bytes);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().keyDown.keyCode, 'x');
    for (const TRawInput &in : got)
        EXPECT_NE(in.keyDown.keyCode, kbUp);
}

// where counts from 0 while the reports count from 1, so 10;5 is expected as {9, 4}. buttons holds
// what is down after the report, not the button that changed.
struct MouseCase {
    const char *what;
    std::string bytes;
    TPoint where;
    uchar buttons;
    uchar wheel;
    ushort state;
};

TEST(KeyDecoder, SgrMouseReportsGiveTheWholeMouseState)
{
    // One session: each report after the ones before it, as a user makes them.
    const MouseCase cases[] = {
        {"left press", "\x1b[<0;10;5M", {9, 4}, mbLeftButton, 0, 0},
        {"motion while held", "\x1b[<32;12;5M", {11, 4}, mbLeftButton, 0, 0},
        {"right press as well", "\x1b[<2;12;5M", {11, 4}, mbLeftButton | mbRightButton, 0, 0},
        {"left release", "\x1b[<0;12;6m", {11, 5}, mbRightButton, 0, 0},
        {"right release", "\x1b[<2;12;6m", {11, 5}, 0, 0, 0},
        {"wheel up", "\x1b[<64;3;4M", {2, 3}, 0, mwUp, 0},
        {"wheel down", "\x1b[<65;3;4M", {2, 3}, 0, mwDown, 0},
        {"wheel right", "\x1b[<67;3;4M", {2, 3}, 0, mwRight, 0},
        {"middle press with ctrl", "\x1b[<17;1;1M", {0, 0}, mbMiddleButton, 0, kbLeftCtrl},
        {"motion with no button (any-motion mode)", "\x1b[<35;2;1M", {1, 0}, 0, 0, 0},
        {"shift+alt left press", "\x1b[<12;80;25M", {79, 24}, mbLeftButton, 0, kbShift | kbLeftAlt},
        {"left release", "\x1b[<0;80;25m", {79, 24}, 0, 0, 0},
        {"old encoding: left press", "\x1b[M ++", {10, 10}, mbLeftButton, 0, 0},
        {"old encoding: release", "\x1b[M#++", {10, 10}, 0, 0, 0},
        {"old encoding: wheel down", "\x1b[Ma++", {10, 10}, 0, mwDown, 0},
    };
    // One decoder serves all rows, because the buttons held carry over: the right press expects
    // the left button from the row before. The rows therefore cannot be reordered or removed
    // singly.
    TKeyDecoder d;
    for (const MouseCase &c : cases) {
        // An SGR row goes through the same decoder twice, so repeating a press or release must
        // leave the same state.
        for (bool oneByOne : {false, true}) {
            if (oneByOne && c.bytes.find("\x1b[M") == 0)
                continue; // the old encoding is replayed as a whole only (it has state)
            SCOPED_TRACE(std::string(c.what) + " " + hex(c.bytes));
            TRawInput in{};
            bool found = false;
            if (oneByOne) {
                for (char b : c.bytes) {
                    d.feed(std::string_view(&b, 1), 0);
                    // next() stands to the left of || so that it is called after every byte; the
                    // other way round it would be skipped once found is true.
                    found = d.next(in, 0) || found;
                }
            } else {
                d.feed(c.bytes, 0);
                found = d.next(in, 0);
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(in.kind, TRawInput::mouse);
            EXPECT_EQ(in.where, c.where);
            EXPECT_EQ(in.buttons, c.buttons);
            EXPECT_EQ(in.wheel, c.wheel);
            EXPECT_EQ(in.controlKeyState, c.state);
        }
    }
}

TEST(KeyDecoder, MalformedMouseReportsAreDropped)
{
    // In turn: a coordinate missing, empty numbers, one number too many, a button value out of
    // range and a wrong final letter. The z behind them must be the sole result.
    for (std::string bytes :
         {"\x1b[<0;5Mz", "\x1b[<;;Mz", "\x1b[<0;1;1;1Mz", "\x1b[<128;1;1Mz", "\x1b[<0;1;1Xz"}) {
        SCOPED_TRACE(hex(bytes));
        std::vector<TRawInput> got = decode(bytes);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, TRawInput::key);
        EXPECT_EQ(got[0].keyDown.keyCode, 'z');
    }
}

TEST(KeyDecoder, GarbageNeverBreaksTheDecoder)
{
    // Random bytes, biased towards the ones that start and shape sequences, in random pieces.
    std::mt19937 random(12345);
    const std::string alphabet = "\x1b[O<;:0123456789~$^@MmABCDPQRSZu \r\x7f\xd0\xb6\xe2\x82\xac";
    TKeyDecoder d;
    uint64_t t = 0;
    TRawInput in{};
    for (int round = 0; round < 2000; ++round) {
        std::string piece;
        int length = int(random() % 12);
        // Three bytes out of four come from the alphabet and the fourth may be any value. Pieces
        // have 0 to 11 bytes, so empty feeds and sequences split between rounds occur as well.
        for (int i = 0; i < length; ++i)
            piece += random() % 4 ? alphabet[random() % alphabet.size()] : char(random() % 256);
        d.feed(piece, t);
        t += random() % 40;
        while (d.next(in, t)) {
            ASSERT_TRUE(in.kind == TRawInput::key || in.kind == TRawInput::mouse);
            ASSERT_LE(in.buttons, mbLeftButton | mbRightButton | mbMiddleButton);
            ASSERT_GE(in.where.x, 0);
            ASSERT_GE(in.where.y, 0);
        }
    }
    // Once the delay has passed and the queue is drained, whatever the random bytes left
    // unfinished must be gone: the x then has to come out as itself, not as Alt+X or as part of a
    // sequence.
    t += later;
    while (d.next(in, t)) {
    }
    EXPECT_EQ(d.msUntilDecided(t), -1);
    d.feed("x", t);
    ASSERT_TRUE(d.next(in, t));
    EXPECT_EQ(in.keyDown.keyCode, 'x');
}

} // namespace
