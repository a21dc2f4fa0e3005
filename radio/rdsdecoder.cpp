#include <radio/rdsdecoder.h>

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
/// but for the four marks below; the accented Latin letters of 0x80-0xFE, which CP866 lacks,
/// become their base letters, the superscript digits plain ones; what has no likeness in
/// CP866 becomes '?'. Control codes (and the switches between tables, which a name of eight
/// cells has no room for) are blanks, so no byte from the air reaches the screen or the
/// settings file as a control byte or a line end.
char toCp866(std::uint8_t c)
{
    // 0x80-0xFF, sixteen to a row as the standard's table has them.
    static constexpr char upper[] = "aaeeiioouuNCSs!I" // á à é è í ì ó ò ú ù Ñ Ç Ş ß ¡ Ĳ
                                    "aaeeiioouuncsgii" // â ä ê ë î ï ô ö û ü ñ ç ş ğ ı ĳ
                                    "a??%Geno????????" // ª α © ‰ Ǧ ě ň ő π € £ $ ← ↑ → ↓
                                    "o123?Inuu??\xF8????" // º ¹ ² ³ ± İ ń ű µ ¿ ÷ ° ¼ ½ ¾ §
                                    "AAEEIIOOUURCSZDL" // Á À É È Í Ì Ó Ò Ú Ù Ř Č Š Ž Ð Ŀ
                                    "AAEEIIOOUUrcszdl" // Â Ä Ê Ë Î Ï Ô Ö Û Ü ř č š ž đ ŀ
                                    "AAAOyYOO?NRCSZTd" // Ã Å Æ Œ ŷ Ý Õ Ø Þ Ŋ Ŕ Ć Ś Ź Ŧ ð
                                    "aaaowyoo?nrcszt?"; // ã å æ œ ŵ ý õ ø þ ŋ ŕ ć ś ź ŧ
    static_assert(sizeof upper == 128 + 1, "one character for each of 0x80-0xFF");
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
    case 0xAB:
        return '$'; // the dollar, which the upper half has in place of 0x24
    default:
        break;
    }
    if (c < 0x7E)
        return char(c);
    if (c >= 0x80)
        return upper[c - 0x80];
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
