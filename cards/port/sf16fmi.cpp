#include <cards/port/sf16fmi.h>

#include <cards/port/portcards.h>
#include <radio/ports.h>

namespace
{

// Bits of the byte written to the base port.
constexpr std::uint8_t transferBit = 0x01;    ///< set while a bit of the tuning word goes out
constexpr std::uint8_t clockBit = 0x02;       ///< the card latches the data bit as this rises
constexpr std::uint8_t dataBit = 0x04;        ///< the bit of the tuning word being sent
constexpr std::uint8_t soundBit = 0x08;       ///< audio on; muted while clear
constexpr std::uint8_t stationTestBit = 0x10; ///< asks the card to check the signal

// Bits of the status byte read at the base port + 1; both read 0 when true.
constexpr std::uint8_t absentBit = 0x01;    ///< a card answers at this base port
constexpr std::uint8_t noStationBit = 0x02; ///< the card receives a station

constexpr unsigned statusPortOffset = 1;

constexpr std::uint32_t ifSteps = 214; ///< 214 x 50 kHz = 10.7 MHz, the intermediate frequency
constexpr std::uint32_t stepKHz = 50;
constexpr int dividerBits = 16;
/// The control bits after the divider, the same in every tuning word.
constexpr std::uint32_t controlWord = 0xC0;
constexpr int controlBits = 8;

constexpr unsigned clockEdgeMs = 1;     ///< the card needs this long between clock edges
constexpr unsigned stationTestMs = 150; ///< the signal detector settles in this time

constexpr int stationFound = 0xFFFF;

} // namespace

TSf16FmiCard::TSf16FmiCard()
{
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = 0;
}

void TSf16FmiCard::mute()
{
    writePort(std::uint16_t(port), 0);
    soundOn = 0;
}

void TSf16FmiCard::unmute()
{
    writePort(std::uint16_t(port), soundBit);
    soundOn = 1;
}

void TSf16FmiCard::sendBits(int count, std::uint32_t value)
{
    const std::uint8_t sound = soundOn == 1 ? soundBit : 0;
    for (int i = 0; i < count; ++i, value >>= 1) {
        const std::uint8_t data = (value & 1) ? dataBit : 0;
        writePort(std::uint16_t(port), sound | data | transferBit);
        waitMs(clockEdgeMs);
        writePort(std::uint16_t(port), sound | data | clockBit | transferBit);
        waitMs(clockEdgeMs);
    }
}

int TSf16FmiCard::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    curFreq = kHz;
    sendBits(dividerBits, kHz / stepKHz + ifSteps);
    sendBits(controlBits, controlWord);
    if (soundOn == 1)
        unmute();
    else
        mute();
    return 0;
}

int TSf16FmiCard::isTuned()
{
    startStationTest();
    waitMs(stationTestMs);
    return finishStationTest();
}

int TSf16FmiCard::startStationTest()
{
    const std::uint8_t sound = soundOn == 1 ? soundBit : 0;
    writePort(std::uint16_t(port), sound | stationTestBit);
    return stationTestMs;
}

int TSf16FmiCard::finishStationTest()
{
    const std::uint8_t sound = soundOn == 1 ? soundBit : 0;
    const std::uint8_t status = readPort(std::uint16_t(port + statusPortOffset));
    writePort(std::uint16_t(port), sound);
    return (status & noStationBit) == 0 ? stationFound : 0;
}

void TSf16FmiCard::cancelStationTest()
{
    // The resting byte alone: the status is not read before the detector has had its time.
    writePort(std::uint16_t(port), soundOn == 1 ? soundBit : 0);
}

std::uint32_t TSf16FmiCard::frequency()
{
    return curFreq;
}

int TSf16FmiCard::detect()
{
    port = portFromEnvironment(sf16fmiKind.key.data());
    if (port < 0)
        return -1;
    if (port > 0)
        return 0;
    for (std::int32_t base : sf16fmiKind.jumperPorts) {
        port = base;
        if ((readPort(std::uint16_t(port + statusPortOffset)) & absentBit) == 0)
            return 0;
    }
    return -1;
}

std::string TSf16FmiCard::description()
{
    return portCardDescription("SF16-FMI", port);
}
