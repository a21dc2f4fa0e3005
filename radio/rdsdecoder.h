#pragma once
// The programme identification and programme service name of an RDS signal, decoded from its
// blocks. The blocks come from a V4L2 device's RDS read or from the SDR receiver's own block
// synchronisation; both have already checked each block's checkword.

#include <array>
#include <cstdint>
#include <string>

/// Assembles groups from blocks in the order A, B, C or C', D and decodes the groups of type 0
/// (basic tuning and switching information). A segment of the name counts once the same two
/// characters have come in two successive receptions of that segment; the name is there once
/// all four segments count. A change of the programme identification forgets the name.
class TRdsDecoder
{
public:
    /// The offset word a block came with; C' is the C block of a version B group.
    enum Block { blockA, blockB, blockC, blockCPrime, blockD };

    /// One received block: its 16 information bits, the offset word it was received with, and
    /// whether it is trustworthy (false: uncorrectable errors; such blocks are dropped and break
    /// the group being assembled).
    void putBlock(Block which, std::uint16_t bits, bool valid);
    /// The programme service name once all four of its segments have been received consistently
    /// (in CP866, trailing blanks removed); empty before.
    std::string ps() const;
    /// The programme identification code of the last valid group, 0 before.
    std::uint16_t pi() const;
    /// Forget everything (after a retune).
    void reset();

private:
    struct Segment {
        std::array<std::uint8_t, 2> candidate{};
        int repeats = 0; ///< successive receptions of candidate
        std::array<std::uint8_t, 2> confirmed{};
        bool haveConfirmed = false;
    };

    void putGroup();
    void putNameSegment(unsigned index, std::uint16_t chars);

    std::array<std::uint16_t, 4> group{}; ///< the blocks of the group being assembled
    int blocksIn = 0;                     ///< 0 while waiting for an A block
    bool thirdIsCPrime = false;
    std::uint16_t lastPi = 0;
    std::array<Segment, 4> segments{};
};
