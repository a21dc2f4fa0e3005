// The simulated stick's settings: its item among FMTUNER_SIM_CARDS and the stations' names of
// FMTUNER_SIM_RDS, and the names it gives when that variable is not set.

#include <app/simconfig.h>
#include <cards/rtlsdr/sim/simstick.h>
#include <cards/rtlsdr/syntheticband.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Feeds setting strings to parseSimCards, parseSimNames and parseSynthNames and compares the
// structures they fill, or the text of the refusal. Results come back through out-parameters that
// a test reuses from call to call, so a successful parse has to replace what an earlier one left
// there. The last test parses nothing: it hands TSimStick a list of names directly, with a flag
// that tells an unset variable from one that is set.
TEST(SimStickItems, AmongTheCardsOnceWithItsOptions)
{
    std::vector<TSimCardSetup> cards;
    std::optional<TSimStickSetup> stick;
    TPortReport error;
    ASSERT_TRUE(parseSimCards(defaultSimCards, cards, error, nullptr, &stick)) << error.detail();
    EXPECT_EQ(cards.size(), 4u);
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->failure, TSimStickSetup::works);
    EXPECT_EQ(stick->cnrDb, 40);

    // The space after the comma and the one at the end belong to the case: both have to be
    // ignored, and the failure word and the three numbers may stand together in one item.
    ASSERT_TRUE(parseSimCards("aimslab@30f, rtlsdr:busy:cnr=12.5:pull=0.5:stall=2.5 ", cards, error,
                              nullptr, &stick));
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->failure, TSimStickSetup::busy);
    EXPECT_EQ(stick->cnrDb, 12.5);
    EXPECT_EQ(stick->pullSeconds, 0.5);
    EXPECT_EQ(stick->stallSeconds, 2.5);
    // The optional still holds the busy stick of the call above, so finding it empty shows that a
    // list without an rtlsdr item resets it.
    ASSERT_TRUE(parseSimCards("aimslab@30f", cards, error, nullptr, &stick));
    EXPECT_FALSE(stick);

    struct TCase {
        const char *text;
        const char *message;
    };
    // Numbers are tried just outside their range: 9 and 81 for a cnr of 10 to 80, 0 and 3601 for
    // seconds above 0 and up to 3600. A bare colon counts as an unknown property, and a second
    // stick is refused even when its own text is valid.
    const TCase bad[] = {
        {"rtlsdr:loud", "\"rtlsdr:loud\" - такого свойства нет (есть busy, denied, broken, cnr=ДБ, "
                        "pull=СЕКУНДЫ, stall=СЕКУНДЫ)."},
        {"rtlsdr:stall=0", "stall - через сколько секунд приёмник замолкает"},
        {"rtlsdr:stall=x", "больше 0 и не больше 3600"},
        {"rtlsdr:pull=0", "pull - через сколько секунд приёмник вынут"},
        {"rtlsdr:pull=3601", "больше 0 и не больше 3600"},
        {"rtlsdr:pull=", "больше 0 и не больше 3600"},
        {"rtlsdr:", "такого свойства нет"},
        {"rtlsdr@0", "\"rtlsdr@0\" - нужно rtlsdr[:свойство...], например rtlsdr:cnr=20."},
        {"rtlsdr:cnr=", "\"rtlsdr:cnr=\" - cnr - отношение несущей к шуму в дБ, от 10 до 80."},
        {"rtlsdr:cnr=9", "от 10 до 80"},
        {"rtlsdr:cnr=81", "от 10 до 80"},
        {"rtlsdr:cnr=20dB", "от 10 до 80"},
        {"rtlsdr,rtlsdr:denied", "\"rtlsdr:denied\" - приёмник RTL-SDR может быть только один."},
    };
    for (const TCase &c : bad) {
        EXPECT_FALSE(parseSimCards(c.text, cards, error, nullptr, &stick)) << c.text;
        EXPECT_TRUE(error == TPortFault::badSetting);
        // The message is a fragment that may stand anywhere in the detail; the longer fragments
        // also pin which item is quoted, for the doubled stick the second one.
        EXPECT_NE(error.detail().find(c.message), std::string::npos) << error.detail();
    }
}

TEST(SimStickNames, MegahertzEqualsAShortPrintableName)
{
    std::vector<TSimStationName> names;
    TPortReport error;
    ASSERT_TRUE(parseSimNames(" 101.70=MAYAK, 104.3=RECORD ,87.5=A B", names, error));
    // Megahertz become whole kilohertz, 104.3 giving 104300. The order of the list is kept; spaces
    // around an item go, the one inside "A B" stays.
    EXPECT_EQ(names, (std::vector<TSimStationName>{
                         {101700, "MAYAK"}, {104300, "RECORD"}, {87500, "A B"}}));
    // An empty text is valid and has to clear the three names left from the call above.
    ASSERT_TRUE(parseSimNames("", names, error));
    EXPECT_TRUE(names.empty());

    // NINECHARS is one character longer than the eight an RDS station name holds. A decimal comma
    // fails because the comma separates items, which leaves "101" without a name.
    for (const char *text : {"101.70", "101.70=", "=MAYAK", "x=MAYAK", "101.70=NINECHARS",
                             "101,70=MAYAK", "101.70=\x1b[31m", "0=MAYAK"}) {
        EXPECT_FALSE(parseSimNames(text, names, error)) << text;
        // rfind from position 0 can match only at the start, so this demands that the detail begin
        // with the variable's name and an opening quote.
        EXPECT_EQ(error.detail().rfind("FMTUNER_SIM_RDS: \"", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find("нужно МГц=ИМЯ"), std::string::npos) << error.detail();
    }
}

TEST(SimStickNames, AfterTheNameTheStationsRadioTextTypeOrderAndClock)
{
    std::vector<TSimStationName> names;
    TPortReport error;
    // The first semicolon ends the name and a comma ends the item; the colon and the space in
    // "Now: news" are part of the text.
    ASSERT_TRUE(parseSimNames("101.70=MAYAK;text=Now: news;pty=1, 104.3=RECORD;order=02;ct=off",
                              names, error));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "MAYAK");
    // The attributes stay one undecoded string, without the semicolon that set them off from the
    // name, though bad ones are already refused here.
    EXPECT_EQ(names[0].attributes, "text=Now: news;pty=1");
    EXPECT_EQ(names[1].attributes, "order=02;ct=off");
    // An RDS programme type has five bits, so 32 is the first value too large; +3.25 is no whole
    // number of half hours.
    for (const char *text : {"101.70=MAYAK;", "101.70=MAYAK;pty=32", "101.70=MAYAK;colour=red",
                             "101.70=MAYAK;order=2222", "101.70=MAYAK;ct=+3.25"}) {
        EXPECT_FALSE(parseSimNames(text, names, error)) << text;
        EXPECT_EQ(error.detail().rfind("FMTUNER_SIM_RDS: \"", 0), 0u) << error.detail();
        EXPECT_NE(error.detail().find("text=ТЕКСТ"), std::string::npos) << error.detail();
    }
}

// The same grammar for the synthetic band's own parser (rtltcp-synth's), into the stations.
TEST(SynthNames, NamesWithTheirAttributes)
{
    std::vector<TSynthStation> names;
    std::string bad;
    ASSERT_TRUE(parseSynthNames("101.70=MAYAK, 104.3=RECORD;text=Hits all day;pty=10;"
                                "order=0020;ct=-3.5,87.5=A B;ct=off",
                                names, bad));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].ps, "MAYAK");
    // A station given without attributes gets the default group order and a clock that is on, six
    // half hours ahead, which is +3 h.
    EXPECT_EQ(names[0].order, defaultRdsOrder);
    EXPECT_TRUE(names[0].clock);
    EXPECT_EQ(names[0].clockOffsetHalfHours, 6);
    EXPECT_EQ(names[1].kHz, 104300u);
    EXPECT_EQ(names[1].text, "Hits all day");
    EXPECT_EQ(names[1].pty, 10);
    EXPECT_EQ(names[1].order, "0020");
    // Offsets are kept in half hours so that they stay integers: -3.5 h becomes -7.
    EXPECT_EQ(names[1].clockOffsetHalfHours, -7);
    EXPECT_EQ(names[2].ps, "A B");
    EXPECT_FALSE(names[2].clock);
    // The band's stations take them over.
    const std::vector<TSynthStation> band = TSyntheticBand::stationsFor({104300, 99000}, names);
    // Stations are matched by frequency, not by position: 104300 is second among the names but
    // first in the band, and 99000, which has no entry, gets an empty name.
    EXPECT_EQ(band[0].text, "Hits all day");
    EXPECT_EQ(band[0].order, "0020");
    EXPECT_EQ(band[1].ps, "");

    // The second text is what the parser must report: the whole item, not just the attribute at
    // fault, and without the space before it, as the last case shows. The long text has 65
    // letters, one more than RadioText can carry.
    const struct {
        const char *text, *bad;
    } refused[] = {
        {"101.70=MAYAK;pty=", "101.70=MAYAK;pty="},
        {"101.70=MAYAK;pty=-1", "101.70=MAYAK;pty=-1"},
        {"101.70=MAYAK;order=0a", "101.70=MAYAK;order=0a"},
        {"101.70=MAYAK;order=04", "101.70=MAYAK;order=04"},
        {"101.70=MAYAK;ct=16", "101.70=MAYAK;ct=16"},
        {"101.70=MAYAK;ct=inf", "101.70=MAYAK;ct=inf"},
        {"101.70=MAYAK;text=", "101.70=MAYAK;text="},
        {"101.70=MAYAK;text=\x1b[31m", "101.70=MAYAK;text=\x1b[31m"},
        {"101.70=MAYAK;text=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM",
         "101.70=MAYAK;text=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM"},
        {"95.0=X, 101.70=MAYAK;pty=3;", "101.70=MAYAK;pty=3;"},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(parseSynthNames(c.text, names, bad)) << c.text;
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(SimStickNames, WithoutTheVariableEveryStationSendsItsFrequency)
{
    TRealClock clock;
    const TSimStick unnamed(clock, nullptr, TSimStickSetup{}, {87500, 101700}, false, {});
    EXPECT_EQ(unnamed.nameOf(87500), simStationName(87500));
    const TSimStick named(clock, nullptr, TSimStickSetup{}, {87500, 101700}, true,
                          {{101700, "MAYAK"}});
    EXPECT_EQ(named.nameOf(101700), "MAYAK");
    // Once the variable counts as set, a station missing from the list has no name at all; it does
    // not fall back to its frequency.
    EXPECT_EQ(named.nameOf(87500), "");
}

} // namespace
