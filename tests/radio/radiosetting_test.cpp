// RADIO in the one grammar of every kind of card: how a value splits into key and rest, and how
// each kind reads the rest (a port card's port, the V4L2 receiver's device path, the stick's
// number, the rtl_tcp server's HOST:PORT), blanks, case and extra words included.

#include <cards/port/portcards.h>
#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/rtlsdr/tcpsource.h>
#include <cards/rtlsdr/usbstick.h>
#include <cards/v4l2/v4l2card.h>
#include <radio/radiosetting.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

TEST(RadioGrammar, SplitsIntoKeyAndRest)
{
    struct TCase {
        const char *value;
        TRadioWords words;
    };
    const TCase cases[] = {
        {"", {}},
        {" \t\r\n\v\f", {}},
        {"aimslab", {true, "aimslab", ""}},
        {"aimslab\r", {true, "aimslab", ""}},
        {"\r\n\taimslab  20f \r\n", {true, "aimslab", "20f"}},
        {"rtltcp\v[::1]:1234\f", {true, "rtltcp", "[::1]:1234"}},
        {"v4l2 /dev/radio1 and more\twords ", {true, "v4l2", "/dev/radio1 and more\twords"}},
        {"RTLSDR 1", {true, "RTLSDR", "1"}},
        // Bytes from 0x80 up are no blanks: they belong to the word.
        {"\xa0v4l2\xa0", {true, "\xa0v4l2\xa0", ""}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(splitRadio(c.value), c.words) << "RADIO=\"" << c.value << "\"";
}

// Each value as every kind reads it: the port cards (the card named, a port refused, the first
// port opened), the V4L2 receiver (its choice and path) and the two SDR cards (their choice and
// argument). A choice is 0 when RADIO is not set, -1 when it names another card, 1 when it names
// this one and -2 when it does so with a rest the card cannot take.
TEST(RadioGrammar, EveryKindReadsTheSameWords)
{
    struct TCase {
        const char *radio; ///< null: not set
        const char *portCard;
        bool refused;
        std::uint16_t firstPort;
        int v4l2;
        const char *path;
        int stick;
        const char *stickArgument;
        int server;
        const char *serverArgument;
    };
    const TCase cases[] = {
        {nullptr, "", false, 0x384, 0, "/dev/radio0", 0, "", 0, ""},
        {" \r\n", "", false, 0x384, 0, "/dev/radio0", 0, "", 0, ""},
        // Blanks of every kind, before, between and after.
        {"aimslab\r", "aimslab", false, 0x30F, -1, "", -1, "", -1, ""},
        {"\taimslab\v20f\r\n", "aimslab", false, 0x20F, -1, "", -1, "", -1, ""},
        {"v4l2\r", "", false, 0, 1, "/dev/radio0", -1, "", -1, ""},
        {"v4l2\t/dev/radio1\r\n", "", false, 0, 1, "/dev/radio1", -1, "", -1, ""},
        {"rtlsdr\r", "", false, 0, -1, "", 1, "", -1, ""},
        {"rtlsdr\t1\n", "", false, 0, -1, "", 1, "1", -1, ""},
        {"rtltcp 10.0.0.2:1234\r", "", false, 0, -1, "", -1, "", 1, "10.0.0.2:1234"},
        {" rtltcp\t[::1]:1234 ", "", false, 0, -1, "", -1, "", 1, "[::1]:1234"},
        // Case counts: a key in capitals is no card's.
        {"AIMSLAB 20f", "", false, 0, -1, "", -1, "", -1, ""},
        {"V4L2", "", false, 0, -1, "", -1, "", -1, ""},
        {"RtlSdr", "", false, 0, -1, "", -1, "", -1, ""},
        // Extra words: a port card reads its port and no more; the others take one word only.
        {"aimslab 20f and more", "aimslab", false, 0x20F, -1, "", -1, "", -1, ""},
        {"v4l2 /dev/radio1 /dev/radio2", "", false, 0, -2, "", -1, "", -1, ""},
        {"rtlsdr 1 2", "", false, 0, -1, "", -2, "1 2", -1, ""},
        {"rtltcp host:1234 more", "", false, 0, -1, "", -1, "", -2, "host:1234 more"},
        // Ports, paths and addresses each kind cannot take.
        {"aimslab 384", "aimslab", true, 0, -1, "", -1, "", -1, ""},
        {"v4l2 radio1", "", false, 0, -2, "", -1, "", -1, ""},
        {"rtlsdr one", "", false, 0, -1, "", -2, "one", -1, ""},
        {"rtltcp host", "", false, 0, -1, "", -1, "", -2, "host"},
        {"rtltcp host:65536", "", false, 0, -1, "", -1, "", -2, "host:65536"},
    };
    for (const TCase &c : cases) {
        const std::string shown = c.radio ? "RADIO=\"" + std::string(c.radio) + "\"" : "unset";
        const TScopedEnv radio("RADIO", c.radio);

        const TRadioPorts ports = radioPorts();
        EXPECT_EQ(ports.named ? ports.named->key : "", c.portCard) << shown;
        EXPECT_EQ(ports.refused, c.refused) << shown;
        EXPECT_EQ(ports.spans.empty() ? 0 : ports.spans.front().base, c.firstPort) << shown;

        std::string path;
        EXPECT_EQ(TV4l2Card::pathFromEnvironment(path), c.v4l2) << shown;
        if (c.v4l2 > 0) {
            EXPECT_EQ(path, c.path) << shown;
        }

        std::string argument = "left over";
        EXPECT_EQ(TRtlSdrCard::argumentFromEnvironment("rtlsdr", isStickArgument, argument),
                  c.stick)
            << shown;
        EXPECT_EQ(argument, c.stickArgument) << shown;
        argument = "left over";
        EXPECT_EQ(TRtlSdrCard::argumentFromEnvironment("rtltcp", isServerArgument, argument),
                  c.server)
            << shown;
        EXPECT_EQ(argument, c.serverArgument) << shown;
    }
}

} // namespace
