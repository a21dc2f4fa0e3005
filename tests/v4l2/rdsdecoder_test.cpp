// The RDS decoder fed block sequences as a receiver delivers them: whole groups, errored
// blocks, blocks out of order, a name that changes, a change of station.

#include "fixture.h"

#include <base/codepage.h>
#include <radio/rdsdecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using B = TRdsDecoder::Block;
using Q = TRdsDecoder::Quality;

// One call of putBlock held as data. The quality defaults to error-free, so a sequence spells out
// only the blocks that differ from clean reception.
struct TBlockIn {
    B which;
    std::uint16_t bits;
    Q quality = Q::errorFree;
};
using TBlocks = std::vector<TBlockIn>;

// Must not be 0: that is what pi() gives when nothing was received, so a zero here could not tell
// a decoded identification from none.
constexpr std::uint16_t testPi = 0x7A21;

/// Block B of a group of type 0 carrying the given segment, version A or B.
std::uint16_t basicB(unsigned segment, bool versionB = false)
{
    // The group type sits in the top four bits and is 0 here; 0x0800 selects version B and 0x0400
    // is the traffic programme flag. basicB(2, true) gives 0x0C02. The segment is not masked, so
    // it has to stay within 0 to 3.
    return std::uint16_t((versionB ? 0x0800 : 0) | 0x0400 | segment);
}

// The name needs at least 2 * segment + 2 characters, which is why the names in these tests are
// padded with blanks to eight.
std::uint16_t chars(const std::string &name, unsigned segment)
{
    // The first character goes in the high byte: segment 1 of "RADIO 1 " is 'D', 'I', so 0x4449.
    // The casts to uint8_t matter where char is signed, as a byte such as 0xB2 would otherwise
    // sign-extend and overwrite the high byte in the OR.
    return std::uint16_t(std::uint8_t(name[2 * segment]) << 8 |
                         std::uint8_t(name[2 * segment + 1]));
}

/// The four blocks of a type 0A group carrying one segment of an 8-character name.
TBlocks group0A(const std::string &name, unsigned segment, std::uint16_t pi = testPi)
{
    // The order is that of transmission, and the helpers that damage a group rely on it: index 2
    // is block C and index 3 is block D.
    return {{B::blockA, pi},
            {B::blockB, basicB(segment)},
            {B::blockC, 0xE0CD},
            {B::blockD, chars(name, segment)}};
}

// Version B repeats the PI in the third block, as C', so pi goes in twice. The name characters are
// in block D just as in version A.
TBlocks group0B(const std::string &name, unsigned segment, std::uint16_t pi = testPi)
{
    return {{B::blockA, pi},
            {B::blockB, basicB(segment, true)},
            {B::blockCPrime, pi},
            {B::blockD, chars(name, segment)}};
}

/// Every segment of the name, count times over, in type 0A groups.
TBlocks wholeName(const std::string &name, int count = 2, std::uint16_t pi = testPi)
{
    // One pass is segments 0 to 3 in order, 16 blocks in all, and a pass is finished before the
    // next begins. With the default count of 2 each segment therefore comes twice, which is enough
    // to confirm it even when all blocks are marked corrected.
    TBlocks out;
    for (int i = 0; i < count; ++i)
        for (unsigned s = 0; s < 4; ++s)
            for (const TBlockIn &b : group0A(name, s, pi))
                out.push_back(b);
    return out;
}

/// The same blocks, each one received only after the receiver corrected it.
TBlocks corrected(TBlocks blocks)
{
    // Every quality is overwritten, an uncorrectable one included, so a block that must stay bad
    // has to be appended after this call. The argument is a copy; the caller's sequence keeps its
    // own qualities.
    for (TBlockIn &b : blocks)
        b.quality = Q::corrected;
    return blocks;
}

// Joins in the order of reception: the left operand is heard first. The left side is taken by
// value, so neither operand changes.
TBlocks operator+(TBlocks a, const TBlocks &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The decoder keeps its state between calls, so a test may feed a sequence in pieces and look at
// the result after each piece.
void feed(TRdsDecoder &d, const TBlocks &blocks)
{
    for (const TBlockIn &b : blocks)
        d.putBlock(b.which, b.bits, b.quality);
}

// A sequence for a fresh decoder and what it must give at the end. The expected ps has no trailing
// blanks, and a pi of 0 means that no identification was accepted.
struct TCase {
    const char *what;
    TBlocks blocks;
    std::string ps;
    std::uint16_t pi;
};

class RdsSequences : public testing::TestWithParam<TCase>
{
};

TEST_P(RdsSequences, GiveTheNameAndIdentification)
{
    TRdsDecoder d;
    feed(d, GetParam().blocks);
    EXPECT_EQ(d.ps(), GetParam().ps) << GetParam().what;
    EXPECT_EQ(d.pi(), GetParam().pi) << GetParam().what;
}

// Only block D, which holds the characters, is marked bad. The other three stay error-free, so the
// case shows that one lost block is enough for the segment not to count.
TBlocks segmentWithBadD(const std::string &name, unsigned segment)
{
    TBlocks g = group0A(name, segment);
    g[3].quality = Q::uncorrectable;
    return g;
}

// Whole entries change places, labels included, so D arrives before C with each block still
// correctly named. Only the order is wrong.
TBlocks swappedCD(const std::string &name, unsigned segment)
{
    TBlocks g = group0A(name, segment);
    std::swap(g[2], g[3]);
    return g;
}

// 0x1234 differs from testPi in block A, while all four blocks are marked error-free. The mismatch
// alone has to reject the group.
TBlocks wrongCPrime(const std::string &name, unsigned segment)
{
    TBlocks g = group0B(name, segment);
    g[2].bits = 0x1234;
    return g;
}

// A single pass separates the two ways of acceptance: error-free segments count at once, corrected
// ones need a second agreeing reception.
TBlocks once(const std::string &name)
{
    return wholeName(name, 1);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const TCase &c, std::ostream *os)
{
    *os << c.what;
}

// Test names are made from the descriptions by caseName, which turns everything but letters and
// digits into '_'. Names must be unique within the suite, so two descriptions may not differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RdsSequences,
    testing::Values(
        TCase{"nothing received", {}, "", 0},
        TCase{"each segment once without errors", once("RADIO 1 "), "RADIO 1", testPi},
        TCase{"each segment once, corrected: not yet trusted", corrected(once("RADIO 1 ")), "",
              testPi},
        TCase{"one corrected block makes its group doubtful",
              [] {
                  // Four blocks to a group put the start of segment 1 at index 4. Segments 0, 2
                  // and 3 are accepted at once, but segment 1 has only one doubtful reception, and
                  // the whole name is held back for it.
                  TBlocks g = once("RADIO 1 ");
                  g[4].quality = Q::corrected; // block A of segment 1
                  return g;
              }(),
              "", testPi},
        TCase{"each segment twice, corrected", corrected(wholeName("RADIO 1 ")), "RADIO 1", testPi},
        TCase{"corrected, then once without errors", corrected(once("RADIO 1 ")) + once("RADIO 1 "),
              "RADIO 1", testPi},
        TCase{"version B groups",
              group0B("ROCK FM ", 0) + group0B("ROCK FM ", 1) + group0B("ROCK FM ", 2) +
                  group0B("ROCK FM ", 3) + group0B("ROCK FM ", 0) + group0B("ROCK FM ", 1) +
                  group0B("ROCK FM ", 2) + group0B("ROCK FM ", 3),
              "ROCK FM", testPi},
        TCase{"a C' that is not the PI drops the group",
              corrected(once("ROCK FM ") + wrongCPrime("WRONG!!!", 2) + once("ROCK FM ")),
              "ROCK FM", testPi},
        TCase{"a C' in a version A group drops it",
              [] {
                  // Only segment 1 is sent, so the name would be empty in any case. The expected
                  // pi of 0 is the real check: the PI of a group dropped this way is not taken
                  // either, though its block A was error-free and came twice.
                  TBlocks g = group0A("XXXXXXXX", 1, 0x1111);
                  g[2].which = B::blockCPrime;
                  return g + g;
              }(),
              "", 0},
        TCase{"an errored block drops its group: segment 3 only once",
              corrected(once("JAZZ    ") + group0A("JAZZ    ", 0) + group0A("JAZZ    ", 1) +
                        group0A("JAZZ    ", 2)) +
                  segmentWithBadD("JAZZ    ", 3),
              "", testPi},
        TCase{"blocks out of order break the group",
              corrected(once("DFM     ") + swappedCD("DFM     ", 2) + group0A("DFM     ", 0) +
                        group0A("DFM     ", 1) + group0A("DFM     ", 3)),
              "", testPi},
        TCase{"a group whose block A was lost still gives its segment",
              corrected(once("MAKS FM ") +
                        [] {
                            // The first pass left every segment with one doubtful reception, and
                            // this group brings the second one for segment 2. If a group without
                            // block A were dropped, segment 2 would stay unconfirmed and the name
                            // empty.
                            TBlocks g = group0A("MAKS FM ", 2);
                            g.erase(g.begin());
                            return g;
                        }() +
                        group0A("MAKS FM ", 0) + group0A("MAKS FM ", 1) + group0A("MAKS FM ", 3)),
              "MAKS FM", testPi},
        TCase{"reception that begins after a block A: its group counts all the same",
              [] {
                  // Here no PI is known yet when the segment arrives. The group is error-free and
                  // counts at once, and the PI first comes with the group of segment 1.
                  TBlocks g = group0A("EUROPA+ ", 0);
                  g.erase(g.begin());
                  return g;
              }() +
                  group0A("EUROPA+ ", 1) + group0A("EUROPA+ ", 2) + group0A("EUROPA+ ", 3),
              "EUROPA+", testPi},
        TCase{"an errored block between groups does no harm",
              corrected(once("NASHE   ")) + TBlocks{{B::blockB, 0xFFFF, Q::uncorrectable}} +
                  corrected(once("NASHE   ")),
              "NASHE", testPi},
        TCase{"other group types leave the name alone",
              wholeName("KEKS FM ") + TBlocks{{B::blockA, testPi},
                                              {B::blockB, 0x2400},
                                              {B::blockC, 0x4142},
                                              {B::blockD, 0x4344}},
              "KEKS FM", testPi},
        TCase{"a new PI forgets the name",
              wholeName("FIRST   ") + once("SECOND  ") + group0A("SECOND  ", 0, 0x5555), "",
              0x5555},
        TCase{"a new PI with its name twice",
              wholeName("FIRST   ") + wholeName("SECOND  ", 2, 0x5555), "SECOND", 0x5555},
        TCase{"an all-blank name is empty", wholeName("        "), "", testPi},
        TCase{"RDS marks and letters in CP866", wholeName(std::string("a$^`~\x80\x8d\x7f", 8)),
              std::string("a\xfd\xc4\xba-as?", 8), testPi},
        TCase{"accented capitals, superscripts and the degree sign",
              wholeName(std::string("\xd7"
                                    "3\xb2\xbb\xcb\xe7\xab\xa1",
                                    8)),
              std::string("O32\xf8"
                          "CO$?",
                          8),
              testPi},
        TCase{"accented small letters and the end of the table",
              wholeName(std::string("\xf0\xfb\xdd\xe4\xa5\xb6\xfe\xff", 8)),
              std::string("aczyent?", 8), testPi},
        TCase{"control codes are blanks",
              wholeName(std::string("A\x01"
                                    "B\x1f    ",
                                    8)),
              "A B", testPi}),
    [](const testing::TestParamInfo<TCase> &c) { return caseName(c.param.what); });

TEST(RdsDecoder, NoByteFromTheAirBecomesAControlByteALineEndOrAHighlightMark)
{
    // Every byte value in every position of the name: what the decoder gives is shown on the
    // screen and written to the settings file as it stands.
    for (unsigned c = 0; c < 256; ++c) {
        // The 'A's around the tested byte keep the name from being all blank when the byte turns
        // into a blank.
        std::string name(8, 'A');
        // Even codes go to positions 0, 2, 4 and 6, the high byte of block D, and odd codes to 1,
        // 3, 5 and 7, the low byte.
        for (unsigned at = c % 2; at < 8; at += 2)
            name[at] = char(c);
        TRdsDecoder d;
        feed(d, wholeName(name));
        const std::string ps = d.ps();
        // The result may be shorter than eight: code 1 stands in position 7 too, becomes a blank
        // there and is trimmed from the end.
        ASSERT_LE(ps.size(), 8u) << c;
        for (char shown : ps) {
            // Plain char may be signed, and then a byte from 0x80 up would be negative and fail
            // the comparison with 0x20.
            const auto b = std::uint8_t(shown);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0xFF && shown != '~')
                << "byte " << c << " became " << unsigned(b);
        }
    }
}

TEST(RdsDecoder, ANameChangedOnAirIsFollowedAndNeverShownMixed)
{
    TRdsDecoder d;
    feed(d, wholeName("NEWS    "));
    ASSERT_EQ(d.ps(), "NEWS");
    // One corrected reception of a changed segment (a bit error the correction got wrong) leaves
    // the name as it was; an error-free one starts the new name, which is shown once each of
    // its segments has come again, and never before in part.
    feed(d, corrected(group0A("NEWSXXAS", 2)));
    EXPECT_EQ(d.ps(), "NEWS");
    // The new name starts in its middle, so it is complete when all four segments have come, not
    // when segment 3 has. Writing straight into the shown name would give "NEWST" after segment 2.
    for (unsigned segment : {2u, 3u, 0u}) {
        feed(d, group0A("SPORT FM", segment));
        EXPECT_EQ(d.ps(), "NEWS") << "after segment " << segment;
    }
    feed(d, group0A("SPORT FM", 1));
    EXPECT_EQ(d.ps(), "SPORT FM");
    // Two agreeing corrected receptions change a segment as well; a segment that stays as it
    // was counts again at its next reception.
    feed(d, corrected(group0A("SPORT 24", 3) + group0A("SPORT 24", 0) + group0A("SPORT 24", 3)));
    // The first "24" is doubtful and the second confirms it, which starts a new name holding
    // segment 3 alone. The "SP" between them came too early to count for that name, although its
    // characters are the same in both.
    EXPECT_EQ(d.ps(), "SPORT FM");
    feed(d, group0A("SPORT 24", 1) + group0A("SPORT 24", 2));
    EXPECT_EQ(d.ps(), "SPORT FM") << "segment 0 came before the change only";
    feed(d, group0A("SPORT 24", 0));
    EXPECT_EQ(d.ps(), "SPORT 24");
}

TEST(RdsDecoder, AlternatingDoubtfulTextsNeverConfirm)
{
    TRdsDecoder d;
    feed(d, wholeName("ABCDEFGH"));
    // "XX" and "YY" each come four times, but never twice running. What confirms a doubtful
    // segment is agreement with the reception just before it, not the total number of times a text
    // was seen.
    for (int i = 0; i < 4; ++i)
        feed(d, corrected(group0A("ABXXEFGH", 1) + group0A("ABYYEFGH", 1)));
    EXPECT_EQ(d.ps(), "ABCDEFGH");
}

TEST(RdsDecoder, ResetForgetsNameIdentificationAndTheGroupHalfIn)
{
    TRdsDecoder d;
    feed(d, wholeName("RESET ME"));
    // Blocks A, B and C of segment 0 without the D that would complete the group, so the decoder
    // is in the middle of a group when it is reset.
    TBlocks half = group0A("RESET ME", 0);
    half.pop_back();
    feed(d, half);
    d.reset();
    EXPECT_EQ(d.ps(), "");
    EXPECT_EQ(d.pi(), 0);
    // The half group before the reset does not join the D block after it.
    d.putBlock(B::blockD, chars("RESET ME", 0), Q::errorFree);
    // 35 blocks went in before the reset, so a count of 1 shows that reset() clears the counter as
    // well.
    EXPECT_EQ(d.blocksIn(), 1u);
    // One corrected pass must give nothing and the second one the name, which shows that no
    // confirmation from before the reset is left over.
    feed(d, corrected(once("OTHER   ")));
    EXPECT_EQ(d.ps(), "");
    feed(d, corrected(once("OTHER   ")));
    EXPECT_EQ(d.ps(), "OTHER");
}

// RadioText, programme type, traffic flags and the clock.

/// A group 2A (four characters of text at segment) or 2B (two), with the A/B flag.
TBlocks group2(const std::string &text, unsigned segment, bool flagB, bool versionB = false)
{
    // The padding lets any segment be read whatever the length of the text: the highest index is 4
    // * 15 + 3 = 63. Positions past the end of the text are sent as blanks.
    const std::string padded = text + std::string(64, ' ');
    const auto ch = [&](std::size_t i) { return std::uint16_t(std::uint8_t(padded[i])); };
    // Group type 2, programme type 10 in bits 5 to 9, the A/B flag in bit 4 and the segment, 0 to
    // 15, in the low four bits. Segment 3 of a version A group with the flag set gives 0x2153.
    const std::uint16_t b =
        std::uint16_t(0x2000 | (versionB ? 0x0800 : 0) | 10 << 5 | (flagB ? 0x10 : 0) | segment);
    if (versionB)
        return {{B::blockA, testPi},
                {B::blockB, b},
                {B::blockCPrime, testPi},
                {B::blockD, std::uint16_t(ch(2 * segment) << 8 | ch(2 * segment + 1))}};
    // Version A fills both C and D with text: segment 3 carries characters 12 to 15, where in
    // version B it carries 6 and 7.
    return {{B::blockA, testPi},
            {B::blockB, b},
            {B::blockC, std::uint16_t(ch(4 * segment) << 8 | ch(4 * segment + 1))},
            {B::blockD, std::uint16_t(ch(4 * segment + 2) << 8 | ch(4 * segment + 3))}};
}

/// The segments of text in order, up to the one holding its end (or all sixteen).
TBlocks wholeText(const std::string &text, bool flagB, bool versionB = false)
{
    // Sixteen segments of four or of two characters set the longest text: 64 in version A, 32 in
    // version B.
    const unsigned per = versionB ? 2 : 4;
    TBlocks out;
    // "Hello\r" has 6 characters, so in version A segments 0 and 1 are sent and 8 <= 6 ends the
    // loop. A text whose length is a multiple of per gets one more segment of blanks, unless the
    // limit of sixteen stops it, as it does for 64 characters.
    for (unsigned s = 0; s < 16 && s * per <= text.size(); ++s)
        out = out + group2(text, s, flagB, versionB);
    return out;
}

TEST(RdsDecoder, RadioTextWhenWholeOrOnceItsCycleCameRound)
{
    struct Case {
        const char *what;
        TBlocks blocks;
        std::string text;
    };
    // Exactly 64 characters and no carriage return, so nothing but the arrival of all sixteen
    // segments can mark its end.
    const std::string long64 = "Maksimum: the best of the eighties and nineties, all night long!";
    const Case cases[] = {
        {"nothing", {}, ""},
        {"2A, ended by a carriage return", wholeText("Now: Kino - Zvezda\r", false),
         "Now: Kino - Zvezda"},
        {"2A, all 64 characters", wholeText(long64, false), long64},
        {"2B, 32 characters", wholeText("Radio Mayak - news every hour...", false, true),
         "Radio Mayak - news every hour..."},
        {"part of it, the cycle not round yet",
         group2("Now: Kino - Zvezda\r", 0, false) + group2("Now: Kino - Zvezda\r", 1, false), ""},
        {"part of it, its first segment again: as far as it has come",
         group2("Now: Kino - Zvezda\r", 0, false) + group2("Now: Kino - Zvezda\r", 1, false) +
             group2("Now: Kino - Zvezda\r", 0, false),
         "Now: Kin"},
        {"corrected once: not yet", corrected(wholeText("Hello\r", false)), ""},
        {"corrected twice", corrected(wholeText("Hello\r", false) + wholeText("Hello\r", false)),
         "Hello"},
        {"an uncorrectable block drops its group",
         [] {
             // Index 3 is block D of segment 0. Segment 1, with the carriage return, still arrives
             // whole, but the end of a text is not enough while its beginning is absent.
             TBlocks g = wholeText("Hello\r", false);
             g[3].quality = Q::uncorrectable;
             return g;
         }(),
         ""},
        {"the A/B flag starts a new text",
         wholeText(long64, false) + group2("Traffic news\r", 0, true) +
             group2("Traffic news\r", 1, true) + group2("Traffic news\r", 2, true) +
             group2("Traffic news\r", 3, true),
         "Traffic news"},
        {"the old text is not kept under the new flag",
         wholeText(long64, false) + group2("Traffic news\r", 0, true), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new decoder for each case, so that text and A/B flag of one case cannot reach the
        // next.
        TRdsDecoder d;
        feed(d, c.blocks);
        EXPECT_EQ(d.radioText(), c.text);
    }
}

TEST(RdsDecoder, ProgrammeTypeTrafficFlagsAndClock)
{
    TRdsDecoder d;
    // Unknown is -1 because 0 is a programme type of its own, with a name in the table.
    EXPECT_EQ(d.pty(), -1);
    EXPECT_FALSE(d.clock().valid);
    // Group 0A with PTY 1 (news), TP and TA set.
    feed(d, {{B::blockA, testPi},
             {B::blockB, std::uint16_t(0x0400 | 1 << 5 | 0x10 | 2)},
             {B::blockC, 0xE0CD},
             {B::blockD, 0x4142}});
    // Block B was 0x0432: bits 5 to 9 give the type 1, bit 10 is TP and bit 4 is TA. One
    // error-free group is enough for all three.
    EXPECT_EQ(d.pty(), 1);
    EXPECT_TRUE(d.tp());
    EXPECT_TRUE(d.ta());
    EXPECT_EQ(d.pi(), testPi);
    // Group 4A: 3 January 2027 (MJD 61408), 07:53 UTC, local offset +3 h.
    const long mjd = 61408;
    // The offset counts half hours, so 6 stands for +3 h.
    const int hour = 7, minute = 53, offset = 6;
    // The day number has 17 bits: its top two end block B and the other fifteen begin block C. The
    // hour is split as well, its top bit in C and the low four in D, followed by six bits of
    // minutes and six of offset. For these values B is 0x4301, C is 0xDFC0 and D is 0x7D46.
    const TBlocks clock = {{B::blockA, testPi},
                           {B::blockB, std::uint16_t(0x4000 | 24 << 5 | (mjd >> 15))},
                           {B::blockC, std::uint16_t((mjd & 0x7FFF) << 1 | hour >> 4)},
                           {B::blockD, std::uint16_t((hour & 0xF) << 12 | minute << 6 | offset)}};
    feed(d, corrected(clock));
    EXPECT_FALSE(d.clock().valid) << "a corrected clock is not trusted";
    // corrected() worked on a copy, so this is the same group with its blocks error-free.
    feed(d, clock);
    const TRdsDecoder::TClock &t = d.clock();
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 3);
    // The hour stays in UTC and the offset is given separately; it is not added in, which would
    // make this 10.
    EXPECT_EQ(t.hour, 7);
    EXPECT_EQ(t.minute, 53);
    EXPECT_EQ(t.offsetHalfHours, 6);
    EXPECT_EQ(d.pty(), 24) << "jazz, from the clock's group";
    // The clock's block B has bit 10 clear, so TP follows the latest group and does not stay set
    // from the first one.
    EXPECT_FALSE(d.tp());
    d.reset();
    EXPECT_FALSE(d.clock().valid);
    EXPECT_EQ(d.radioText(), "");
}

TEST(RdsDecoder, ProgrammeTypesHaveTheEuropeanTablesNamesInRussian)
{
    // The names come in CP866 and are converted before the comparison with these UTF-8 literals.
    // The rows for -1 and 32 lie just outside the table and must give an empty name.
    const struct {
        int pty;
        const char *utf8;
    } cases[] = {
        {-1, ""},
        {0, "нет"},
        {1, "Новости"},
        {2, "Текущие события"},
        {3, "Информация"},
        {4, "Спорт"},
        {10, "Поп-музыка"},
        {11, "Рок-музыка"},
        {14, "Серьёзная классика"},
        {16, "Погода"},
        {24, "Джаз"},
        {29, "Документальные"},
        {30, "Проверка тревоги"},
        {31, "Тревога"},
        {32, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cp866::toUtf8(rdsPtyName(c.pty)), c.utf8) << c.pty;
    // Every type of the table has a name of its own, and each fits a line of the help.
    std::vector<std::string> seen;
    // CP866 has one byte per character, so size() is the width on the screen. Each name is looked
    // up among the earlier ones before it is added, so a count of 0 means it has not occurred
    // before.
    for (int pty = 0; pty < 32; ++pty) {
        const std::string name = rdsPtyName(pty);
        EXPECT_FALSE(name.empty()) << pty;
        EXPECT_LE(name.size(), 24u) << pty;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << pty;
        seen.push_back(name);
    }
}

} // namespace
