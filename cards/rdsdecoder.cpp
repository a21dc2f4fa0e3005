#include <cards/rdsdecoder.h>

namespace
{

// Fields of block B.
constexpr unsigned groupTypeShift = 12;       ///< the group type, 0-15
constexpr std::uint16_t versionBBit = 0x0800; ///< version B: block C repeats the PI (C')
constexpr std::uint16_t segmentMask = 0x0003; ///< type 0: which pair of the name's characters

constexpr unsigned basicTuningGroup = 0; ///< type 0 carries the programme service name
constexpr int repeatsToConfirm = 2;

constexpr char unknownChar = '?';

/// The RDS basic character table (EN 50067 annex E) in CP866. Positions 0x20-0x7D are ASCII
/// but for the four marks below; the accented Latin letters of 0x80-0x9F, which CP866 lacks,
/// become their base letters; what has no likeness in CP866 becomes '?'.
char toCp866(std::uint8_t c)
{
    static constexpr char accented[32] = {'a', 'a', 'e', 'e', 'i', 'i', 'o', 'o', 'u', 'u', 'N',
                                          'C', 'S', 's', '!', 'I', 'a', 'a', 'e', 'e', 'i', 'i',
                                          'o', 'o', 'u', 'u', 'n', 'c', 's', 'g', 'i', 'i'};
    if (c < 0x20)
        return ' ';
    switch (c) {
    case 0x24:
        return char(0xFD); // currency sign
    case 0x5E:
        return char(0xC4); // horizontal bar
    case 0x60:
        return char(0xBA); // double vertical line
    case 0x7E:
        return '-'; // overline
    default:
        break;
    }
    if (c < 0x7E)
        return char(c);
    if (c >= 0x80 && c < 0xA0)
        return accented[c - 0x80];
    return unknownChar;
}

} // namespace

void TRdsDecoder::putBlock(Block which, std::uint16_t bits, bool valid)
{
    if (!valid) {
        blocksIn = 0;
        return;
    }
    if (which == blockA) {
        group[0] = bits;
        blocksIn = 1;
        return;
    }
    // The position a block takes follows from its offset word; anything but the next one
    // breaks the group. The third block may come as C or C': the version is block B's to say.
    const int position = which == blockB ? 1 : which == blockD ? 3 : 2;
    if (blocksIn != position) {
        blocksIn = 0;
        return;
    }
    group[std::size_t(position)] = bits;
    if (position == 2)
        thirdIsCPrime = which == blockCPrime;
    blocksIn = position + 1;
    if (blocksIn == 4) {
        blocksIn = 0;
        putGroup();
    }
}

void TRdsDecoder::putGroup()
{
    const std::uint16_t piCode = group[0];
    const std::uint16_t b = group[1];
    const bool versionB = (b & versionBBit) != 0;
    // A version B group repeats the PI in C'; a C' that disagrees, or a C' in a version A
    // group, means one of the blocks is not what it seemed.
    if (versionB ? group[2] != piCode : thirdIsCPrime)
        return;
    if (piCode != lastPi) {
        segments = {};
        lastPi = piCode;
    }
    if (unsigned(b >> groupTypeShift) == basicTuningGroup)
        putNameSegment(b & segmentMask, group[3]);
}

void TRdsDecoder::putNameSegment(unsigned index, std::uint16_t chars)
{
    Segment &s = segments[index];
    const std::array<std::uint8_t, 2> pair{std::uint8_t(chars >> 8), std::uint8_t(chars & 0xFF)};
    if (pair == s.candidate && s.repeats > 0) {
        ++s.repeats;
    } else {
        s.candidate = pair;
        s.repeats = 1;
    }
    if (s.repeats >= repeatsToConfirm) {
        s.confirmed = s.candidate;
        s.haveConfirmed = true;
    }
}

std::string TRdsDecoder::ps() const
{
    std::string name;
    for (const Segment &s : segments) {
        if (!s.haveConfirmed)
            return {};
        name += toCp866(s.confirmed[0]);
        name += toCp866(s.confirmed[1]);
    }
    const auto last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name;
}

std::uint16_t TRdsDecoder::pi() const
{
    return lastPi;
}

void TRdsDecoder::reset()
{
    *this = TRdsDecoder{};
}
