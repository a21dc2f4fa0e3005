#pragma once
// RDS block synchronisation and error correction: finds the 26-bit blocks in the demodulated bit
// stream by their check words, corrects short error bursts, and hands every block of the group
// to the shared RDS decoder, saying whether it came error-free or was corrected.

#include <radio/rdsdecoder.h>

#include <cstdint>

/// The ten check bits of a block: its 16 information bits times x^10 modulo the code's
/// generator x^10+x^8+x^7+x^5+x^4+x^3+1, without the offset word.
std::uint16_t rdsCheckBits(std::uint16_t data);

/// The offset words that are added to the check bits of each block kind (A, B, C, C', D).
inline constexpr std::uint16_t rdsOffsetA = 0x0FC;
inline constexpr std::uint16_t rdsOffsetB = 0x198;
inline constexpr std::uint16_t rdsOffsetC = 0x168;
inline constexpr std::uint16_t rdsOffsetCPrime = 0x350;
inline constexpr std::uint16_t rdsOffsetD = 0x1B4;

class TRdsBlockSync
{
public:
    explicit TRdsBlockSync(TRdsDecoder &aDecoder) : decoder(aDecoder) {}

    /// One decoded data bit (after differential decoding).
    void putBit(bool bit);
    void reset();

    bool synced() const { return inSync; }
    std::uint32_t blocksReceived() const { return blocks; }
    std::uint32_t blocksBad() const { return badBlocks; }

private:
    TRdsDecoder &decoder;
    std::uint32_t shift = 0;    ///< the last 26 bits, the newest in bit 0
    std::uint32_t bitCount = 0; ///< bits seen since the reset
    bool inSync = false;
    // Before sync: the blocks found by their offset word alone over the last group's length of
    // bits. Noise matches some offset word at about one bit position in two hundred, so one of
    // these is often no block; the real ones confirm each other all the same.
    static constexpr int candidateSlots = 8;
    struct TCandidate {
        std::uint32_t at = 0;
        int kind = -1;
    };
    TCandidate candidates[candidateSlots];
    int nextCandidate = 0;
    // In sync.
    int expectKind = 0;        ///< 0 A, 1 B, 2 C or C', 3 D
    std::uint32_t nextAt = 0;  ///< bit count at which the next block is complete
    bool versionB = false;     ///< the last valid block B said version B (C' follows)
    std::uint64_t history = 0; ///< one bit per block of the last 50, set when bad
    int badInHistory = 0;
    std::uint32_t blocks = 0, badBlocks = 0;
};
