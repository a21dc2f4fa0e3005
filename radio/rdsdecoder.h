#pragma once
// The programme identification and programme service name of an RDS signal, decoded from its
// blocks. The blocks come from a V4L2 device's RDS read or from the SDR receiver's own block
// synchronisation; both have already checked each block's checkword.

#include <array>
#include <cstdint>
#include <string>

/// The name of a programme type of the European RDS table (0-31), in Russian (CP866): "нет"
/// for 0 (none given); empty outside the table.
std::string rdsPtyName(int pty);

/// Assembles groups from blocks in the order A, B, C or C', D (a group whose A was lost still
/// counts from its B on) and decodes the groups of type 0
/// (basic tuning and switching information). A segment of the name counts at its first
/// reception when every block of its group came without error, and otherwise once the same two
/// characters have come in two successive receptions of that segment. The name is there once
/// all four segments count; when one of them changes (the broadcaster sends a new name), the
/// name shown stays as it was until each of the other segments has been received again, so
/// that no mixture of the old name and the new one is shown. A change of the programme
/// identification forgets the name.
class TRdsDecoder
{
public:
    /// The offset word a block came with; C' is the C block of a version B group.
    enum Block { blockA, blockB, blockC, blockCPrime, blockD };
    /// How a block came: its checkword held (a zero syndrome), held once the receiver corrected
    /// a few bits, or failed (such blocks are dropped and break the group being assembled).
    enum Quality { errorFree, corrected, uncorrectable };

    /// One received block: its 16 information bits, the offset word it was received with, and
    /// how far it can be trusted.
    void putBlock(Block which, std::uint16_t bits, Quality quality);
    /// The programme service name once all four of its segments have been received consistently
    /// (in CP866, trailing blanks removed); empty before.
    std::string ps() const;
    /// The blocks put since the last reset, whatever their quality.
    std::uint32_t blocksIn() const { return blockCount; }
    /// The RadioText (groups 2A, 64 characters, or 2B, 32; CP866, trailing blanks removed) once
    /// it is complete, or as far as it has come once the broadcaster's cycle has brought a part
    /// of it again; empty before. A change of the A/B flag starts a new text.
    std::string radioText() const;
    /// The programme type of the last group (0-31, the European table), -1 before.
    int pty() const { return programmeType; }
    /// The traffic programme flag of the last group, and the traffic announcement flag of the
    /// last group 0.
    bool tp() const { return trafficProgramme; }
    bool ta() const { return trafficAnnouncement; }
    /// The clock time and date of the last group 4A received without error.
    struct TClock {
        bool valid = false;
        int year = 0, month = 0, day = 0; ///< the date in UTC
        int hour = 0, minute = 0;         ///< UTC
        int offsetHalfHours = 0;          ///< local time = UTC + offset
    };
    const TClock &clock() const { return clockTime; }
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
        /// Confirmed since the last change of another segment: part of the name on air now.
        bool current = false;
    };

    void putGroup();
    void putNameSegment(unsigned index, std::uint16_t chars, bool clean);
    void putTextSegment(unsigned index, const std::uint8_t *chars, unsigned count, bool clean);
    void putClock();
    void confirm(Segment &s, std::array<std::uint8_t, 2> pair);

    std::array<std::uint16_t, 4> group{}; ///< the blocks of the group being assembled
    int groupBlocks = 0;                  ///< 0 while waiting for an A block
    bool groupClean = true;               ///< no block of the group needed a correction
    bool groupHasA = false;               ///< the group began with its block A
    bool thirdIsCPrime = false;
    std::uint16_t lastPi = 0;
    std::array<Segment, 4> segments{};
    std::string name; ///< the last complete name
    std::uint32_t blockCount = 0;

    struct TextSegment {
        std::array<std::uint8_t, 4> candidate{};
        bool haveCandidate = false;
        std::array<std::uint8_t, 4> confirmed{};
        bool haveConfirmed = false;
    };
    std::array<TextSegment, 16> textSegments{};
    unsigned textSegmentChars = 4; ///< 4 (2A) or 2 (2B)
    int textFlag = -1;             ///< the A/B flag of the text being assembled
    bool textRepeated = false;     ///< a confirmed segment came again: the cycle went round
    int programmeType = -1;
    bool trafficProgramme = false, trafficAnnouncement = false;
    TClock clockTime;
};
