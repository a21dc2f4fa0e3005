// The ports RADIO leads to: the backend opens these and no others, and a port no jumper of the
// named card can give is refused before anything is opened.

#include <cards/port/portcards.h>
#include <radio/testing/scopedenv.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Printed by GoogleTest in a failure; it lives beside TPortSpan for the lookup to find it.
std::ostream &operator<<(std::ostream &os, const TPortSpan &span);
std::ostream &operator<<(std::ostream &os, const TPortSpan &span)
{
    return os << std::hex << "0x" << span.base << "+" << span.count << std::dec;
}

namespace
{

using Spans = std::vector<TPortSpan>;

/// The probe ports: the SF16-FMI's two addresses at each of its ports, the RadioTrack II's one.
const Spans probePorts = {{0x384, 2}, {0x284, 2}, {0x30C, 1}, {0x20C, 1}};

TEST(RadioPorts, OpenOnlyThePortsTheDriversMayUse)
{
    struct Case {
        const char *radio; ///< null: not set
        const char *named; ///< the key of the card named, "" for none
        Spans spans;
    };
    const Case cases[] = {
        {nullptr, "", probePorts},
        {" \t", "", probePorts},
        {"sf16fmi", "sf16fmi", {{0x384, 2}, {0x284, 2}}},
        {"sf16fmi 0", "sf16fmi", {{0x384, 2}, {0x284, 2}}}, // 0 is no port: probed
        {"sf16fmi 284", "sf16fmi", {{0x284, 2}}},
        {"rtrack_II", "rtrack_II", {{0x30C, 1}, {0x20C, 1}}},
        {"rtrack_II 0x20c", "rtrack_II", {{0x20C, 1}}},
        {"aimslab", "aimslab", {{0x30F, 1}}},
        {"aimslab xyz", "aimslab", {{0x30F, 1}}}, // no port given: the card's own
        {"aimslab 20f", "aimslab", {{0x20F, 1}}},
        {"aimslab 0", "aimslab", {}}, // the card is not found, nothing is needed
        {"aztech", "aztech", {{0x358, 1}}},
        {"aztech 350", "aztech", {{0x350, 1}}},
        {"AIMSLAB 30f", "", {}},
        {"v4l2 /dev/radio1", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radio ? c.radio : "(not set)");
        TScopedEnv radioVar("RADIO", c.radio);
        const TRadioPorts ports = radioPorts();
        EXPECT_FALSE(ports.refused);
        EXPECT_EQ(ports.named ? ports.named->key : "", c.named);
        EXPECT_EQ(ports.spans, c.spans);
        EXPECT_EQ(ports.value, c.radio ? c.radio : "");
    }
}

TEST(RadioPorts, APortNoJumperGivesIsRefusedAndOpensNothing)
{
    for (const char *radio :
         {"aimslab 3f6", "aimslab 30c", "sf16fmi 385", "sf16fmi 3ff", "rtrack_II 30f", "aztech 300",
          "aztech -5", "aimslab ffffffff", "aimslab 100000000", "aztech 0x10358"}) {
        TScopedEnv radioVar("RADIO", radio);
        const TRadioPorts ports = radioPorts();
        EXPECT_TRUE(ports.refused) << radio;
        EXPECT_TRUE(ports.spans.empty()) << radio;
        ASSERT_NE(ports.named, nullptr) << radio;
        EXPECT_EQ(ports.value, radio);
    }
}

TEST(PortCardKinds, AreTheFourCardsInDetectionOrderWithTheirJumperPorts)
{
    ASSERT_EQ(std::size(portCardKinds), 4u);
    EXPECT_EQ(portCardKinds[0]->key, "sf16fmi");
    EXPECT_EQ(portCardKinds[1]->key, "rtrack_II");
    EXPECT_EQ(portCardKinds[2]->key, "aimslab");
    EXPECT_EQ(portCardKinds[3]->key, "aztech");
    EXPECT_EQ(portCardKind("aztech"), &aztechKind);
    EXPECT_EQ(portCardKind("v4l2"), nullptr);
    EXPECT_TRUE(sf16fmiKind.isJumperPort(0x284));
    EXPECT_FALSE(sf16fmiKind.isJumperPort(0x285));
    EXPECT_FALSE(aztechKind.isJumperPort(0x10358));
}

} // namespace
