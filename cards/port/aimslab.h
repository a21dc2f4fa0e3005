#pragma once
// AIMSlab RadioTrack: a 24-bit tuning word clocked into the base port one bit at a time; a
// station bit read back from it. The card cannot be probed: it is there when RADIO names it.

#include <radio/radiocard.h>

#include <cstdint>
#include <string>

class TAimslabCard final : public TRadioCard
{
public:
    TAimslabCard();

    void mute() override;
    void unmute() override;
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    int detect() override;
    std::string description() override;

    std::uint32_t curFreq = 0; ///< kHz, the last frequency accepted
    std::int32_t muted = 1;    ///< 1 while the sound is off

private:
    void sendZero();
    void sendOne();
    void sendBit(std::uint8_t data);
};
