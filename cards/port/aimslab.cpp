#include <cards/port/aimslab.h>

#include <cards/port/portcards.h>
#include <radio/ports.h>

namespace
{

// Bits of the byte written to the base port.
constexpr std::uint8_t transferBit = 0x01; ///< set while a bit of the tuning word goes out
constexpr std::uint8_t clockBit = 0x02;    ///< the card latches the data bit as this rises
constexpr std::uint8_t dataBit = 0x04;     ///< the bit of the tuning word being sent
constexpr std::uint8_t soundBit = 0x08;    ///< audio on; quiet while clear
/// Bits 7, 6 and 4, set in every byte (bit 5 always clear).
constexpr std::uint8_t fixedBits = 0xD0;

/// Read from the base port: 0 while the card receives a station.
constexpr std::uint8_t noStationBit = 0x02;

constexpr std::uint32_t ifKHz = 10700; ///< the receiver's intermediate frequency
constexpr std::uint32_t stepKHz = 50;
constexpr int dividerBits = 13;
/// The control bits after the divider, in the order sent: seven zeros, then 1 0 1; the same
/// in every tuning word.
constexpr int controlZeroBits = 7;

constexpr unsigned clockEdgeMs = 1;

} // namespace

TAimslabCard::TAimslabCard()
{
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = aimslabKind.jumperPorts[0];
}

void TAimslabCard::mute()
{
    muted = 1;
    writePort(std::uint16_t(port), fixedBits);
}

void TAimslabCard::unmute()
{
    if (muted != 1)
        return;
    muted = 0;
    writePort(std::uint16_t(port), fixedBits | soundBit);
}

void TAimslabCard::sendBit(std::uint8_t data)
{
    const std::uint8_t sound = muted == 1 ? 0 : soundBit;
    const std::uint8_t base = fixedBits | sound | data | transferBit;
    writePort(std::uint16_t(port), base);
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), base | clockBit);
    waitMs(clockEdgeMs);
}

void TAimslabCard::sendZero()
{
    sendBit(0);
}

void TAimslabCard::sendOne()
{
    sendBit(dataBit);
}

int TAimslabCard::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    curFreq = kHz;
    const std::uint32_t word = (kHz + ifKHz) / stepKHz;
    sendZero();
    for (int bit = 0; bit < dividerBits; ++bit) {
        if ((word >> bit) & 1)
            sendOne();
        else
            sendZero();
    }
    for (int i = 0; i < controlZeroBits; ++i)
        sendZero();
    sendOne();
    sendZero();
    sendOne();
    writePort(std::uint16_t(port), muted == 1 ? fixedBits : fixedBits | soundBit);
    return 0;
}

int TAimslabCard::isTuned()
{
    return (readPort(std::uint16_t(port)) & noStationBit) == 0 ? 1 : 0;
}

std::uint32_t TAimslabCard::frequency()
{
    return curFreq;
}

int TAimslabCard::detect()
{
    port = portFromEnvironment(aimslabKind.key.data());
    return port > 0 ? 0 : 1;
}

std::string TAimslabCard::description()
{
    return portCardDescription("AIMSlab RadioTrack", port);
}
