#include <cards/port/rtrack2.h>

#include <cards/port/portcards.h>
#include <radio/ports.h>

#include <initializer_list>

namespace
{

// Bits of the byte written to the base port during a bit transfer.
constexpr std::uint8_t muteLine = 0x01; ///< audio muted while set
constexpr std::uint8_t clockBit = 0x02; ///< the card latches the data bit as this rises
constexpr std::uint8_t dataBit = 0x04;  ///< the bit of the tuning sequence being sent

// The framing bytes around the tuning sequence, written as they stand whatever the mute state.
constexpr std::uint8_t frameIdle = 0xC8;
constexpr std::uint8_t frameSelect = 0xC9;

// Bits of the byte read from the base port; each reads 0 when true.
constexpr std::uint8_t presentMask = 0x05;  ///< bits 0 and 2: a card answers at this port
constexpr std::uint8_t noStationBit = 0x02; ///< the card receives a station

constexpr std::uint32_t ifSteps = 214; ///< 214 x 50 kHz = 10.7 MHz, the intermediate frequency
constexpr std::uint32_t stepKHz = 50;
/// The tuning word counts 12.5 kHz units, four to a 50 kHz step.
constexpr std::uint32_t unitsPerStep = 4;
constexpr int leadingZeroBits = 10;
constexpr int wordBits = 15;

constexpr unsigned clockEdgeMs = 1;

} // namespace

TRTrack2Card::TRTrack2Card()
{
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = 0;
}

void TRTrack2Card::mute()
{
    writePort(std::uint16_t(port), muteLine);
    muteBit = 1;
}

void TRTrack2Card::unmute()
{
    writePort(std::uint16_t(port), 0);
    muteBit = 0;
}

void TRTrack2Card::sendBit(std::uint8_t data)
{
    const std::uint8_t base = std::uint8_t(muteBit | data);
    writePort(std::uint16_t(port), base);
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), base | clockBit);
    waitMs(clockEdgeMs);
    writePort(std::uint16_t(port), base);
    waitMs(clockEdgeMs);
}

void TRTrack2Card::sendZero()
{
    sendBit(0);
}

void TRTrack2Card::sendOne()
{
    sendBit(dataBit);
}

int TRTrack2Card::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    curFreq = kHz;
    const std::uint32_t word = (kHz / stepKHz + ifSteps) * unitsPerStep;
    for (std::uint8_t frame : {frameIdle, frameSelect, frameSelect}) {
        writePort(std::uint16_t(port), frame);
        waitMs(clockEdgeMs);
    }
    for (int i = 0; i < leadingZeroBits; ++i)
        sendZero();
    for (int bit = wordBits - 1; bit >= 0; --bit) {
        if ((word >> bit) & 1)
            sendOne();
        else
            sendZero();
    }
    writePort(std::uint16_t(port), frameIdle);
    waitMs(clockEdgeMs);
    // Muted, the port is left holding the framing byte; with the sound on the resting byte follows.
    if (muteBit == 0)
        unmute();
    return 0;
}

int TRTrack2Card::isTuned()
{
    return (readPort(std::uint16_t(port)) & noStationBit) == 0 ? 1 : 0;
}

std::uint32_t TRTrack2Card::frequency()
{
    return curFreq;
}

int TRTrack2Card::detect()
{
    port = portFromEnvironment(rtrack2Kind.key.data());
    if (port < 0)
        return -1;
    if (port > 0)
        return 0;
    for (std::int32_t base : rtrack2Kind.jumperPorts) {
        port = base;
        if ((readPort(std::uint16_t(port)) & presentMask) == 0)
            return 0;
    }
    return -1;
}

std::string TRTrack2Card::description()
{
    return portCardDescription("RadioTrack II", port);
}
