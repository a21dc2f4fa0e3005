#pragma once
// RadioTrack II: a 25-bit tuning sequence clocked into the base port with a three-write pulse
// per bit, between framing bytes; card and station bits read back from the same port.

#include <radio/radiocard.h>

#include <cstdint>
#include <string>

class TRTrack2Card final : public TRadioCard
{
public:
    TRTrack2Card();

    void mute() override;
    void unmute() override;
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    int detect() override;
    std::string description() override;

    std::uint32_t curFreq = 0; ///< kHz, the last frequency accepted
    std::uint8_t muteBit = 1;  ///< 1 while muted; bit 0 of every byte of a bit transfer

private:
    void sendZero();
    void sendOne();
    void sendBit(std::uint8_t data);
};
