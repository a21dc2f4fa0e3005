#pragma once
// Aztech: a 24-bit tuning word clocked into the base port one bit at a time, the volume bits
// riding along in every byte; a station bit read back from it. The card cannot be probed: it
// is there when RADIO names it.

#include <radio/radiocard.h>

#include <cstdint>
#include <string>

class TAztechCard final : public TRadioCard
{
public:
    TAztechCard();

    void mute() override;
    void unmute() override;
    int setFrequency(std::uint32_t kHz) override;
    int isTuned() override;
    std::uint32_t frequency() override;
    int detect() override;
    std::string description() override;

    std::int32_t volume = 0;   ///< 0 to 3, the last level set; 0 is muted
    std::uint32_t curFreq = 0; ///< kHz, the last frequency accepted
    /// The 18th bit of every tuning word. No operation sets it, so its value is fixed here: 0,
    /// the option not asked for, so that a tuning word asks the card for nothing beyond the
    /// frequency and the fixed control bits, and the same frequency always gives the same word.
    std::int32_t optionBit = 0;

private:
    static std::uint8_t volumeBits(std::int32_t level);
    void setVolume(std::int32_t level);
    void sendZero();
    void sendOne();
    void sendBit(std::uint8_t data);
};
