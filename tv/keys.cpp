#include <tvision/keys.h>

#include <base/codepage.h>

#include <cstring>

namespace
{

// The PC keyboard's rows, each with the scan code of its first key: Alt codes are the scan
// code alone, so these rows are what turns a letter into its Alt code and back.
struct ScanRow {
    const char *keys;
    uchar firstScan;
};
constexpr ScanRow letterRows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
// Alt with the digit row gives its own codes, 0x78 for Alt-1 up to 0x83 for Alt-=.
constexpr ScanRow digitRow = {"1234567890-=", 0x78};
constexpr char altSpaceChar = char(0xF0);

} // namespace

ushort getAltCode(char c)
{
    if (c == 0)
        return 0;
    if (c == altSpaceChar)
        return kbAltSpace;
    const char u = char(cp866::upper(uchar(c)));
    for (const ScanRow &row : letterRows)
        if (const char *p = std::strchr(row.keys, u))
            return ushort((row.firstScan + (p - row.keys)) << 8);
    if (const char *p = std::strchr(digitRow.keys, c))
        return ushort((digitRow.firstScan + (p - digitRow.keys)) << 8);
    return 0;
}

char getAltChar(ushort keyCode)
{
    if (keyCode == kbAltSpace)
        return altSpaceChar;
    if ((keyCode & 0xFF) != 0)
        return 0;
    const int scan = keyCode >> 8;
    for (const ScanRow &row : letterRows) {
        const int n = int(std::strlen(row.keys));
        if (scan >= row.firstScan && scan < row.firstScan + n)
            return row.keys[scan - row.firstScan];
    }
    const int n = int(std::strlen(digitRow.keys));
    if (scan >= digitRow.firstScan && scan < digitRow.firstScan + n)
        return digitRow.keys[scan - digitRow.firstScan];
    return 0;
}

ushort ctrlToArrow(ushort keyCode)
{
    struct Map {
        uchar ctrl;
        ushort arrow;
    };
    static constexpr Map map[] = {
        {0x13, kbLeft}, {0x04, kbRight}, {0x05, kbUp},   {0x18, kbDown},
        {0x01, kbHome}, {0x06, kbEnd},   {0x07, kbDel},  {0x16, kbIns},
        {0x12, kbPgUp}, {0x03, kbPgDn},  {0x08, kbBack},
    };
    const uchar low = uchar(keyCode & 0xFF);
    for (const Map &m : map)
        if (m.ctrl == low)
            return m.arrow;
    return keyCode;
}

char hotKey(const char *s)
{
    if (!s)
        return 0;
    const char *p = std::strchr(s, '~');
    if (!p || p[1] == 0 || p[1] == '~')
        return 0;
    return char(cp866::upper(uchar(p[1])));
}
