#include <cards/rtlsdr/rdsblocksync.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace
{

constexpr std::uint32_t generator = 0x5B9;
constexpr int blockBits = 26;
constexpr std::uint32_t blockMask = (1u << blockBits) - 1;
// Sync is given up when more blocks than this were bad among the last ones counted.
constexpr int historyBlocks = 50;
constexpr int badLimit = 20;
// Bursts of at most this many bits are corrected, and only while in sync: longer corrections
// would turn too many noise blocks into wrong ones.
constexpr int correctableBurst = 2;

constexpr std::array<std::uint16_t, 5> offsets = {rdsOffsetA, rdsOffsetB, rdsOffsetC,
                                                  rdsOffsetCPrime, rdsOffsetD};

/// The check bits of a received block XOR the ones its data should have: the offset word of its
/// kind when the block arrived intact.
std::uint16_t syndrome(std::uint32_t block)
{
    return std::uint16_t(rdsCheckBits(std::uint16_t(block >> 10)) ^ (block & 0x3FF));
}

/// Offset index (0 A, 1 B, 2 C, 3 C', 4 D) of an intact block, -1 when it matches none.
int kindOf(std::uint32_t block)
{
    const std::uint16_t s = syndrome(block);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        if (s == offsets[i])
            return int(i);
    return -1;
}

/// Position in the group (0 A, 1 B, 2 C/C', 3 D) of an offset index.
int groupPosition(int kind)
{
    return kind <= 2 ? kind : kind - 1;
}

/// The error patterns of the correctable bursts by their syndrome (the code is linear, so the
/// syndrome of a corrupted block is that of the intact one XOR that of the error).
struct TCorrections {
    std::array<std::uint32_t, 1024> pattern{};
    TCorrections()
    {
        for (int length = correctableBurst; length >= 1; --length)
            for (int start = 0; start + length <= blockBits; ++start)
                for (std::uint32_t inner = 0; inner < (1u << (length > 1 ? length - 2 : 0));
                     ++inner) {
                    std::uint32_t burst = 1;
                    if (length > 1)
                        burst = (1u << (length - 1)) | (inner << 1) | 1;
                    const std::uint32_t error = burst << start;
                    pattern[syndrome(error)] = error;
                }
    }
};

const TCorrections corrections;

} // namespace

std::uint16_t rdsCheckBits(std::uint16_t data)
{
    std::uint32_t r = std::uint32_t(data) << 10;
    for (int bit = 25; bit >= 10; --bit)
        if (r & (1u << bit))
            r ^= generator << (bit - 10);
    return std::uint16_t(r & 0x3FF);
}

void TRdsBlockSync::reset()
{
    shift = 0;
    bitCount = 0;
    inSync = false;
    for (TCandidate &c : candidates)
        c = {};
    nextCandidate = 0;
    expectKind = 0;
    nextAt = 0;
    versionB = false;
    history = 0;
    badInHistory = 0;
    blocks = badBlocks = 0;
}

void TRdsBlockSync::putBit(bool bit)
{
    shift = ((shift << 1) | (bit ? 1u : 0u)) & blockMask;
    ++bitCount;
    if (bitCount < blockBits)
        return;

    if (!inSync) {
        const int kind = kindOf(shift);
        if (kind < 0)
            return;
        // A second block at the distance and in the order of the group confirms an earlier one.
        const bool confirmed =
            std::any_of(std::begin(candidates), std::end(candidates), [&](const TCandidate &c) {
                const std::uint32_t distance = bitCount - c.at;
                return c.kind >= 0 && distance % blockBits == 0 && distance <= 4 * blockBits &&
                       (groupPosition(c.kind) + int(distance / blockBits)) % 4 ==
                           groupPosition(kind);
            });
        if (confirmed) {
            inSync = true;
            history = 0;
            badInHistory = 0;
            expectKind = groupPosition(kind);
            nextAt = bitCount; // handled below as the block expected now
        } else {
            candidates[nextCandidate] = {bitCount, kind};
            nextCandidate = (nextCandidate + 1) % candidateSlots;
            return;
        }
    }
    if (bitCount != nextAt)
        return;
    nextAt = bitCount + blockBits;

    // Which offset word this position should carry; C' instead of C after a version B block.
    int expected = expectKind == 3 ? 4 : expectKind;
    if (expectKind == 2 && versionB)
        expected = 3;
    std::uint32_t block = shift;
    int kind = kindOf(block);
    bool valid = kind == expected || (expectKind == 2 && (kind == 2 || kind == 3));
    const bool errorFree = valid;
    if (!valid) {
        const std::uint32_t error =
            corrections.pattern[syndrome(block) ^ offsets[std::size_t(expected)]];
        if (error != 0) {
            block ^= error;
            kind = expected;
            valid = true;
        }
    }
    if (!valid)
        kind = expected;

    const std::uint16_t data = std::uint16_t(block >> 10);
    if (valid && expectKind == 1)
        versionB = (data & 0x0800) != 0;
    static constexpr TRdsDecoder::Block blockOf[] = {TRdsDecoder::blockA, TRdsDecoder::blockB,
                                                     TRdsDecoder::blockC, TRdsDecoder::blockCPrime,
                                                     TRdsDecoder::blockD};
    decoder.putBlock(blockOf[kind], data,
                     errorFree ? TRdsDecoder::errorFree
                     : valid   ? TRdsDecoder::corrected
                               : TRdsDecoder::uncorrectable);

    ++blocks;
    if (!valid)
        ++badBlocks;
    if (history & (1ull << (historyBlocks - 1)))
        --badInHistory;
    history = ((history << 1) | (valid ? 0 : 1)) & ((1ull << historyBlocks) - 1);
    if (!valid)
        ++badInHistory;
    if (badInHistory > badLimit) {
        inSync = false;
        for (TCandidate &c : candidates)
            c = {};
    }
    expectKind = (expectKind + 1) % 4;
}
