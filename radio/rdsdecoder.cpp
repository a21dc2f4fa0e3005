#include <radio/rdsdecoder.h>

#include <base/codepage.h>

#include <algorithm>

namespace
{

// Fields of block B.
constexpr unsigned groupTypeShift = 12;       ///< the group type, 0-15
constexpr std::uint16_t versionBBit = 0x0800; ///< version B: block C repeats the PI (C')
constexpr std::uint16_t segmentMask = 0x0003; ///< type 0: which pair of the name's characters

constexpr unsigned basicTuningGroup = 0; ///< type 0 carries the programme service name
constexpr unsigned radioTextGroup = 2;   ///< type 2 the RadioText
constexpr unsigned clockGroup = 4;       ///< type 4A the clock time and date
constexpr unsigned ptyShift = 5;
constexpr std::uint16_t ptyMask = 0x1F;
constexpr std::uint16_t tpBit = 0x0400;
constexpr std::uint16_t taBit = 0x0010;       ///< group 0: traffic announcement
constexpr std::uint16_t textFlagBit = 0x0010; ///< group 2: the A/B flag
constexpr std::uint16_t textSegmentMask = 0x000F;
constexpr std::uint8_t textEnd = 0x0D; ///< a carriage return ends a shorter text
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

void TRdsDecoder::putBlock(Block which, std::uint16_t bits, Quality quality)
{
    ++blockCount;
    if (quality == uncorrectable) {
        groupBlocks = 0;
        return;
    }
    if (which == blockA) {
        group[0] = bits;
        groupBlocks = 1;
        groupHasA = true;
        groupClean = quality == errorFree;
        return;
    }
    // The position a block takes follows from its offset word; anything but the next one
    // breaks the group. The third block may come as C or C': the version is block B's to say.
    const int position = which == blockB ? 1 : which == blockD ? 3 : 2;
    if (position == 1 && groupBlocks != 1) {
        // The group's block A was lost (reception began after it, or it came in error): the
        // rest still tells its segment, only not the PI.
        groupBlocks = 1;
        groupHasA = false;
        groupClean = true;
    }
    if (groupBlocks != position) {
        groupBlocks = 0;
        return;
    }
    group[std::size_t(position)] = bits;
    groupClean = groupClean && quality == errorFree;
    if (position == 2)
        thirdIsCPrime = which == blockCPrime;
    groupBlocks = position + 1;
    if (groupBlocks == 4) {
        groupBlocks = 0;
        putGroup();
    }
}

void TRdsDecoder::putGroup()
{
    const std::uint16_t b = group[1];
    const bool versionB = (b & versionBBit) != 0;
    // A version B group repeats the PI in C'; a C' that disagrees, or a C' in a version A
    // group, means one of the blocks is not what it seemed. Without block A, only a C' can
    // tell the PI.
    if (versionB ? (groupHasA ? group[2] != group[0] : !thirdIsCPrime) : thirdIsCPrime)
        return;
    if (groupHasA || versionB) {
        const std::uint16_t piCode = groupHasA ? group[0] : group[2];
        if (piCode != lastPi && lastPi != 0) {
            segments = {};
            name.clear();
            textSegments = {};
            textFlag = -1;
            textRepeated = false;
            clockTime = TClock{};
        }
        lastPi = piCode;
    }
    programmeType = (b >> ptyShift) & ptyMask;
    trafficProgramme = (b & tpBit) != 0;
    const unsigned type = unsigned(b >> groupTypeShift);
    if (type == basicTuningGroup) {
        trafficAnnouncement = (b & taBit) != 0;
        putNameSegment(b & segmentMask, group[3], groupClean);
    } else if (type == radioTextGroup) {
        const int flag = (b & textFlagBit) ? 1 : 0;
        const unsigned chars = versionB ? 2 : 4;
        if (flag != textFlag || chars != textSegmentChars) {
            textSegments = {};
            textRepeated = false;
            textFlag = flag;
            textSegmentChars = chars;
        }
        const std::uint8_t c[4] = {std::uint8_t(group[2] >> 8), std::uint8_t(group[2] & 0xFF),
                                   std::uint8_t(group[3] >> 8), std::uint8_t(group[3] & 0xFF)};
        putTextSegment(b & textSegmentMask, versionB ? c + 2 : c, chars, groupClean);
    } else if (type == clockGroup && !versionB && groupClean) {
        putClock();
    }
}

void TRdsDecoder::putTextSegment(unsigned index, const std::uint8_t *chars, unsigned count,
                                 bool clean)
{
    TextSegment &s = textSegments[index];
    std::array<std::uint8_t, 4> part{};
    std::copy(chars, chars + count, part.begin());
    if (s.haveConfirmed && part == s.confirmed) {
        textRepeated = true;
    } else if (clean || (s.haveCandidate && part == s.candidate)) {
        s.confirmed = part;
        s.haveConfirmed = true;
        s.haveCandidate = false;
    } else {
        s.candidate = part;
        s.haveCandidate = true;
    }
}

void TRdsDecoder::putClock()
{
    // Modified Julian Day in 17 bits (two in B, fifteen in C), the hour in five (one in C,
    // four in D), the minute in six, the local offset in half hours with its sign.
    const long mjd = long((group[1] & 0x3) << 15 | group[2] >> 1);
    const int hour = (group[2] & 1) << 4 | group[3] >> 12;
    const int minute = (group[3] >> 6) & 0x3F;
    const int offset = (group[3] & 0x1F) * ((group[3] & 0x20) ? -1 : 1);
    if (hour > 23 || minute > 59 || mjd < 15079)
        return;
    // The date from the day number, as the RDS standard's annex gives it.
    const long y1 = long((double(mjd) - 15078.2) / 365.25);
    const long m1 = long((double(mjd) - 14956.1 - double(long(double(y1) * 365.25))) / 30.6001);
    const long day = mjd - 14956 - long(double(y1) * 365.25) - long(double(m1) * 30.6001);
    const long k = m1 == 14 || m1 == 15 ? 1 : 0;
    clockTime.valid = true;
    clockTime.year = int(y1 + k + 1900);
    clockTime.month = int(m1 - 1 - k * 12);
    clockTime.day = int(day);
    clockTime.hour = hour;
    clockTime.minute = minute;
    clockTime.offsetHalfHours = offset;
}

std::string TRdsDecoder::radioText() const
{
    // Sixteen segments either way: of four characters in 2A, of two in 2B.
    std::string text;
    bool complete = false;
    for (unsigned i = 0; i < textSegments.size(); ++i) {
        const TextSegment &s = textSegments[i];
        if (!s.haveConfirmed)
            break;
        unsigned c = 0;
        for (; c < textSegmentChars && s.confirmed[c] != textEnd; ++c)
            text += toCp866(s.confirmed[c]);
        if (c < textSegmentChars) {
            complete = true;
            break;
        }
        if (i + 1 == textSegments.size())
            complete = true;
    }
    if (!complete && !textRepeated)
        return {};
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

void TRdsDecoder::putNameSegment(unsigned index, std::uint16_t chars, bool clean)
{
    Segment &s = segments[index];
    const std::array<std::uint8_t, 2> pair{std::uint8_t(chars >> 8), std::uint8_t(chars & 0xFF)};
    if (s.haveConfirmed && pair == s.confirmed) {
        s.current = true;
        s.repeats = 0;
    } else if (clean) {
        confirm(s, pair);
    } else if (pair == s.candidate && s.repeats > 0 && ++s.repeats >= repeatsToConfirm) {
        confirm(s, pair);
    } else if (pair != s.candidate || s.repeats == 0) {
        s.candidate = pair;
        s.repeats = 1;
    }
    std::string complete;
    for (const Segment &each : segments) {
        if (!each.current)
            return;
        complete += toCp866(each.confirmed[0]);
        complete += toCp866(each.confirmed[1]);
    }
    const auto last = complete.find_last_not_of(' ');
    complete.erase(last == std::string::npos ? 0 : last + 1);
    name = std::move(complete);
}

void TRdsDecoder::confirm(Segment &s, std::array<std::uint8_t, 2> pair)
{
    // A segment that changes starts a new name: the others belong to it only once they have
    // been received again. A segment not yet received again since the last change is part of
    // the new name already; one that changes twice starts yet another.
    const bool complete = std::all_of(segments.begin(), segments.end(),
                                      [](const Segment &each) { return each.current; });
    if (s.haveConfirmed && (complete || s.current))
        for (Segment &other : segments)
            other.current = false;
    s.confirmed = pair;
    s.haveConfirmed = true;
    s.current = true;
    s.repeats = 0;
}

std::string TRdsDecoder::ps() const
{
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

std::string rdsPtyName(int pty)
{
    // The European table (the North American one numbers its types differently).
    static const char *const names[32] = {
        "нет"_cp866,
        "Новости"_cp866,
        "Текущие события"_cp866,
        "Информация"_cp866,
        "Спорт"_cp866,
        "Образование"_cp866,
        "Драма"_cp866,
        "Культура"_cp866,
        "Наука"_cp866,
        "Разное"_cp866,
        "Поп-музыка"_cp866,
        "Рок-музыка"_cp866,
        "Лёгкая музыка"_cp866,
        "Лёгкая классика"_cp866,
        "Серьёзная классика"_cp866,
        "Другая музыка"_cp866,
        "Погода"_cp866,
        "Финансы"_cp866,
        "Детские передачи"_cp866,
        "Общество"_cp866,
        "Религия"_cp866,
        "Звонки в эфир"_cp866,
        "Путешествия"_cp866,
        "Досуг"_cp866,
        "Джаз"_cp866,
        "Кантри"_cp866,
        "Национальная музыка"_cp866,
        "Старые хиты"_cp866,
        "Фольклор"_cp866,
        "Документальные"_cp866,
        "Проверка тревоги"_cp866,
        "Тревога"_cp866,
    };
    return pty >= 0 && pty < 32 ? names[pty] : std::string();
}
