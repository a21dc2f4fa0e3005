#include <cards/port/aztech.h>

#include <cards/port/portcards.h>
#include <radio/ports.h>

namespace
{

// Bits of the byte written to the base port.
constexpr std::uint8_t transferBit = 0x02; ///< set while a bit of the tuning word goes out
constexpr std::uint8_t clockBit = 0x40;    ///< the card latches the data bit as this rises
constexpr std::uint8_t dataBit = 0x80;     ///< the bit of the tuning word being sent
/// Data and clock high with the transfer line low: the card takes the word it was sent.
constexpr std::uint8_t closingBits = dataBit | clockBit;

// The volume bits (bits 2 and 0) of each level, 0 (muted) to 3, carried in every byte.
constexpr std::uint8_t volumeLevelBits[] = {0x00, 0x01, 0x04, 0x05};
constexpr std::int32_t mutedLevel = 0;
constexpr std::int32_t soundLevel = 3;

/// Read from the base port: 0 while the card receives a station.
constexpr std::uint8_t noStationBit = 0x02;

constexpr std::uint32_t ifKHz = 10700; ///< the receiver's intermediate frequency
constexpr std::uint32_t stepKHz = 50;
constexpr int dividerBits = 13;

constexpr unsigned clockEdgeMs = 1;

} // namespace

TAztechCard::TAztechCard()
{
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = aztechKind.jumperPorts[0];
}

std::uint8_t TAztechCard::volumeBits(std::int32_t level)
{
    return level >= 0 && level <= 3 ? volumeLevelBits[level] : 0;
}

void TAztechCard::setVolume(std::int32_t level)
{
    writePort(std::uint16_t(port), volumeBits(level));
    volume = level;
}

void TAztechCard::mute()
{
    setVolume(mutedLevel);
}

void TAztechCard::unmute()
{
    setVolume(soundLevel);
}

void TAztechCard::sendBit(std::uint8_t data)
{
    const std::uint8_t base = volumeBits(volume) | transferBit | data;
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), base);
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), base | clockBit);
}

void TAztechCard::sendZero()
{
    sendBit(0);
}

void TAztechCard::sendOne()
{
    sendBit(dataBit);
}

int TAztechCard::setFrequency(std::uint32_t kHz)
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
    // The control bits: three zeros, the option bit, then 1 0 0 1 0 1.
    for (int i = 0; i < 3; ++i)
        sendZero();
    if (optionBit != 0)
        sendOne();
    else
        sendZero();
    sendOne();
    sendZero();
    sendZero();
    sendOne();
    sendZero();
    sendOne();
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), volumeBits(volume) | closingBits);
    return 0;
}

int TAztechCard::isTuned()
{
    return (readPort(std::uint16_t(port)) & noStationBit) == 0 ? 1 : 0;
}

std::uint32_t TAztechCard::frequency()
{
    return curFreq;
}

int TAztechCard::detect()
{
    port = portFromEnvironment(aztechKind.key.data());
    return port > 0 ? 0 : 1;
}

std::string TAztechCard::description()
{
    return portCardDescription("Aztech", port);
}
