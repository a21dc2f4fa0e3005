#pragma once
// SF16-FMI: a 24-bit tuning word clocked into the base port one bit at a time; a status byte
// at the address after it.

#include <radio/radiocard.h>

#include <cstdint>
#include <string>

class TSf16FmiCard final : public TRadioCard
{
public:
    TSf16FmiCard();

    void mute() override;
    void unmute() override;
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    int detect() override;
    std::string description() override;
    /// The card answers a station test only after a wait: the test runs in two halves.
    TCardAbilities abilities() override { return {.waitingTest = true}; }
    int startStationTest() override;
    int finishStationTest() override;
    void cancelStationTest() override;

    std::int32_t soundOn = 0;  ///< 1 while the sound is on
    std::uint32_t curFreq = 0; ///< kHz, the last frequency accepted

private:
    void sendBits(int count, std::uint32_t value);
};
