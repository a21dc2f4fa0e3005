#include "keydecoder.h"

#include "codesets.h"

#include <base/codepage.h>
#include <tvision/keys.h>
#include <tvision/views.h>

#include <algorithm>
#include <array>

namespace tv::platform
{

namespace
{

// F11 and F12 with their modifiers: the enhanced keyboard's BIOS codes.
constexpr ushort kbShiftF11 = 0x8700, kbShiftF12 = 0x8800, kbCtrlF11 = 0x8900, kbCtrlF12 = 0x8A00,
                 kbAltF11 = 0x8B00, kbAltF12 = 0x8C00;

// clang-format off
enum Named {
    nUp, nDown, nRight, nLeft, nHome, nEnd, nPgUp, nPgDn, nIns, nDel,
    nF1, nF2, nF3, nF4, nF5, nF6, nF7, nF8, nF9, nF10, nF11, nF12,
    nTab, nEnter, nBack, nEsc, nGrayPlus, nGrayMinus, nNone
};
// clang-format on

struct KeyCodes {
    ushort plain, shift, ctrl, alt;
};

// Turbo Vision has one key code per key and modifier only where the PC keyboard had one;
// elsewhere the plain code stands, with the modifier in controlKeyState.
constexpr std::array<KeyCodes, nNone> keyCodes = {{
    {kbUp, kbUp, kbCtrlUp, kbAltUp},
    {kbDown, kbDown, kbCtrlDown, kbAltDown},
    {kbRight, kbRight, kbCtrlRight, kbAltRight},
    {kbLeft, kbLeft, kbCtrlLeft, kbAltLeft},
    {kbHome, kbHome, kbCtrlHome, kbAltHome},
    {kbEnd, kbEnd, kbCtrlEnd, kbAltEnd},
    {kbPgUp, kbPgUp, kbCtrlPgUp, kbAltPgUp},
    {kbPgDn, kbPgDn, kbCtrlPgDn, kbAltPgDn},
    {kbIns, kbShiftIns, kbCtrlIns, kbAltIns},
    {kbDel, kbShiftDel, kbCtrlDel, kbAltDel},
    {kbF1, kbShiftF1, kbCtrlF1, kbAltF1},
    {kbF2, kbShiftF2, kbCtrlF2, kbAltF2},
    {kbF3, kbShiftF3, kbCtrlF3, kbAltF3},
    {kbF4, kbShiftF4, kbCtrlF4, kbAltF4},
    {kbF5, kbShiftF5, kbCtrlF5, kbAltF5},
    {kbF6, kbShiftF6, kbCtrlF6, kbAltF6},
    {kbF7, kbShiftF7, kbCtrlF7, kbAltF7},
    {kbF8, kbShiftF8, kbCtrlF8, kbAltF8},
    {kbF9, kbShiftF9, kbCtrlF9, kbAltF9},
    {kbF10, kbShiftF10, kbCtrlF10, kbAltF10},
    {kbF11, kbShiftF11, kbCtrlF11, kbAltF11},
    {kbF12, kbShiftF12, kbCtrlF12, kbAltF12},
    {kbTab, kbShiftTab, kbCtrlTab, kbAltTab},
    {kbEnter, kbEnter, kbCtrlEnter, kbAltEnter},
    {kbBack, kbBack, kbCtrlBack, kbAltBack},
    {kbEsc, kbEsc, kbEsc, kbAltEsc},
    {kbGrayPlus, kbGrayPlus, kbGrayPlus, kbGrayPlus},
    {kbGrayMinus, kbGrayMinus, kbGrayMinus, kbGrayMinus},
}};

// Modifiers as xterm numbers them in "CSI 1;m": m - 1 is this bit set.
constexpr int modShift = 1, modAlt = 2, modCtrl = 4, modMeta = 8;

ushort stateOf(int mods)
{
    ushort state = 0;
    if (mods & modShift)
        state |= kbShift;
    if (mods & (modAlt | modMeta))
        state |= kbLeftAlt;
    if (mods & modCtrl)
        state |= kbLeftCtrl;
    return state;
}

enum class Status { complete, incomplete };

/// What one parse step found: `length` bytes are consumed; `have` says whether they make an
/// input item (else they are dropped).
struct Step {
    Status status = Status::complete;
    std::size_t length = 0;
    bool have = false;
    TRawInput input{};
    const char *more = nullptr; ///< the likeness's keys after the first, when one was typed
    bool refused = false;       ///< a character that code page 866 lacks and that has no likeness
};

Step incomplete()
{
    return Step{Status::incomplete, 0, false, {}};
}

Step drop(std::size_t length)
{
    return Step{Status::complete, length, false, {}};
}

Step key(std::size_t length, ushort code, ushort state)
{
    Step s{Status::complete, length, true, {}};
    s.input.kind = TRawInput::key;
    s.input.keyDown.keyCode = code;
    s.input.keyDown.controlKeyState = state;
    s.input.controlKeyState = state;
    return s;
}

/// A typed character: as itself when code page 866 has it, else as its likeness, else refused.
Step typed(std::size_t length, char32_t u, ushort state)
{
    if (const char *like = cp866::likeness(u)) {
        Step s = key(length, ushort(uchar(like[0])), state);
        s.more = like + 1;
        return s;
    }
    const int cp = cp866::fromUnicode(u);
    if (cp < 0) {
        Step s = drop(length);
        s.refused = true;
        return s;
    }
    return key(length, ushort(cp), state);
}

Step named(std::size_t length, Named n, int mods)
{
    if (n == nNone)
        return drop(length);
    const KeyCodes &k = keyCodes[n];
    ushort code = k.plain;
    if ((mods & (modAlt | modMeta)) && k.alt)
        code = k.alt;
    else if ((mods & modCtrl) && k.ctrl)
        code = k.ctrl;
    else if ((mods & modShift) && k.shift)
        code = k.shift;
    return key(length, code, stateOf(mods));
}

// The Latin letter on the same key of the Russian (ЙЦУКЕН) layout, so that Alt with the
// Russian layout active still gives the Alt code of the key, as the PC's scan codes did.
char latinOfCyrillic(uchar cp)
{
    static constexpr char lower[33] = "f,dult;pbqrkvyjghcnea[wxio]sm'.z";
    // а..п are 0xA0..0xAF, р..я 0xE0..0xEF, ё 0xF1; the capitals lie 0x20 (0x50) below.
    int index = -1;
    if (cp >= 0x80 && cp <= 0x9F)
        index = cp - 0x80;
    else if (cp >= 0xA0 && cp <= 0xAF)
        index = cp - 0xA0;
    else if (cp >= 0xE0 && cp <= 0xEF)
        index = cp - 0xE0 + 16;
    if (index < 0)
        return 0;
    return lower[index];
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

/// Alt together with a key read as a single character (ESC then the character).
Step withAlt(Step s)
{
    s.length += 1;
    if (!s.have)
        return s;
    ushort &code = s.input.keyDown.keyCode;
    ushort state = s.input.keyDown.controlKeyState | kbLeftAlt;
    uchar c = code & 0xFF;
    ushort altCode = 0;
    if (code == kbEnter)
        altCode = kbAltEnter;
    else if (code == kbTab)
        altCode = kbAltTab;
    else if (code == kbBack)
        altCode = kbAltBack;
    else if (code == ' ')
        altCode = kbAltSpace;
    else if (code < 0x20)
        altCode = code; // Ctrl+Alt+letter: the Ctrl code, both modifiers in the state
    else if (code < 0x80)
        altCode = getAltCode(upperAscii(char(c)));
    else if (code < 0x100 && latinOfCyrillic(c))
        altCode = getAltCode(upperAscii(latinOfCyrillic(c)));
    if (altCode == 0) {
        // Alt with a character that has no Alt code: no key, and surely no typed character.
        s.have = false;
        return s;
    }
    code = altCode;
    s.input.keyDown.controlKeyState = state;
    s.input.controlKeyState = state;
    return s;
}

/// A character that is not part of an escape sequence: a control key, ASCII, or a character
/// of the terminal's encoding (UTF-8 when eightBit is null).
Step plainChar(const uchar *p, std::size_t n, const char32_t *eightBit)
{
    uchar b = p[0];
    switch (b) {
    case 0x00: // Ctrl+Space and Ctrl+@: Turbo Vision has no such key
        return drop(1);
    case 0x08:
    case 0x7F:
        return key(1, kbBack, 0);
    case 0x09:
        return key(1, kbTab, 0);
    case 0x0A:
    case 0x0D:
        return key(1, kbEnter, 0);
    case 0x1B:
        return key(1, kbEsc, 0);
    default:
        break;
    }
    if (b < 0x20)
        return key(1, b, kbLeftCtrl);
    if (b < 0x80)
        return key(1, b, 0);
    if (eightBit) {
        // A C1 control: nothing to type into the program.
        const char32_t u = eightBit[b - 0x80];
        return u ? typed(1, u, 0) : drop(1);
    }

    std::size_t length = (b & 0xE0) == 0xC0   ? 2
                         : (b & 0xF0) == 0xE0 ? 3
                         : (b & 0xF8) == 0xF0 ? 4
                                              : 0;
    if (length == 0 || b == 0xC0 || b == 0xC1)
        return drop(1); // a continuation byte or a byte UTF-8 never uses
    char32_t u = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= n)
            return incomplete();
        if ((p[i] & 0xC0) != 0x80)
            return drop(i); // cut short: the next byte starts afresh
        u = (u << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[length])
        return drop(length); // an overlong form: no encoder writes it
    return typed(length, u, 0);
}

/// The numeric parameters of a control sequence, "1;5" or "2:1;3"; sub-parameters after ':'
/// are skipped. Values are capped so that no overflow can come from the input.
struct Params {
    static constexpr int maxCount = 8;
    int value[maxCount] = {};
    int count = 0;
    bool valid = true;

    int at(int i, int otherwise) const { return i < count && value[i] ? value[i] : otherwise; }
    /// The xterm modifier parameter as a bit set: 0 when absent or out of range.
    int mods(int i) const
    {
        int v = at(i, 1);
        return v >= 1 && v <= 256 ? (v - 1) & 0x0F : 0;
    }
};

Params parseParams(const uchar *p, std::size_t n)
{
    Params r;
    if (n == 0)
        return r;
    r.count = 1;
    bool sub = false;
    for (std::size_t i = 0; i < n; ++i) {
        uchar c = p[i];
        if (c >= '0' && c <= '9') {
            if (!sub && r.count <= Params::maxCount) {
                int &v = r.value[r.count - 1];
                v = std::min(v * 10 + (c - '0'), 0xFFFF);
            }
        } else if (c == ';') {
            ++r.count;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else {
            r.valid = false;
        }
    }
    r.count = std::min(r.count, Params::maxCount);
    return r;
}

struct Numbered {
    int number;
    Named key;
};

/// The numbers of "CSI n ~" (and of rxvt's "CSI n $", "CSI n ^", "CSI n @"): vt220's keys,
/// with rxvt's Home and End (7, 8).
constexpr Numbered tildeKeys[] = {
    {1, nHome}, {2, nIns}, {3, nDel}, {4, nEnd},  {5, nPgUp}, {6, nPgDn}, {7, nHome},
    {8, nEnd},  {11, nF1}, {12, nF2}, {13, nF3},  {14, nF4},  {15, nF5},  {17, nF6},
    {18, nF7},  {19, nF8}, {20, nF9}, {21, nF10}, {23, nF11}, {24, nF12},
};
/// rxvt and the Linux console send Shift+F3..F10 as the keys F13..F20.
constexpr Numbered shiftedFunctionKeys[] = {
    {25, nF3}, {26, nF4}, {28, nF5}, {29, nF6}, {31, nF7}, {32, nF8}, {33, nF9}, {34, nF10},
};

template <std::size_t N> Named numbered(const Numbered (&table)[N], int number)
{
    for (const Numbered &k : table)
        if (k.number == number)
            return k.key;
    return nNone;
}

/// The final letters of cursor keys and of F1..F4 (after CSI or SS3).
Named letterKey(uchar final)
{
    static constexpr char letters[] = "ABCDHFPQRS";
    static constexpr Named keys[] = {nUp, nDown, nRight, nLeft, nHome, nEnd, nF1, nF2, nF3, nF4};
    for (int i = 0; letters[i]; ++i)
        if (letters[i] == final)
            return keys[i];
    return nNone;
}

/// A mouse report: b is xterm's button byte (less 32 in the old encoding), x and y 1-based.
Step mouse(std::size_t length, int b, int x, int y, bool released, uchar &buttons)
{
    if (b & 128)
        return drop(length); // buttons 8 to 11: Turbo Vision has none
    Step s{Status::complete, length, true, {}};
    TRawInput &in = s.input;
    in.kind = TRawInput::mouse;
    in.where = {std::max(x - 1, 0), std::max(y - 1, 0)};
    in.controlKeyState =
        stateOf(((b & 4) ? modShift : 0) | ((b & 8) ? modAlt : 0) | ((b & 16) ? modCtrl : 0));
    static constexpr uchar buttonBits[4] = {mbLeftButton, mbMiddleButton, mbRightButton, 0};
    static constexpr uchar wheelBits[4] = {mwUp, mwDown, mwLeft, mwRight};
    uchar bit = buttonBits[b & 3];
    if (b & 64) {
        if (released)
            return drop(length); // wheel notches have no release worth telling
        in.wheel = wheelBits[b & 3];
    } else if (b & 32) {
        // Motion reports name one button held; none means all are up (any-motion tracking).
        buttons = bit ? uchar(buttons | bit) : 0;
    } else if (released || bit == 0) {
        // The old encoding's release names no button: all are up.
        buttons = bit && released ? uchar(buttons & ~bit) : 0;
    } else {
        buttons |= bit;
    }
    in.buttons = buttons;
    return s;
}

bool isFinal(uchar c)
{
    return c >= 0x40 && c <= 0x7E;
}

/// A control sequence: p[0] is ESC, p[1] is '['.
Step controlSequence(const uchar *p, std::size_t n, uchar &buttons)
{
    if (n < 3)
        return incomplete();
    if (p[2] == '[') { // the Linux console's F1..F5: ESC [ [ A..E
        if (n < 4)
            return incomplete();
        if (p[3] >= 'A' && p[3] <= 'E')
            return named(4, Named(nF1 + (p[3] - 'A')), 0);
        return drop(3);
    }
    if (p[2] == 'M') { // the old mouse encoding: three bytes, each the value plus 32
        if (n < 6)
            return incomplete();
        if (p[3] < 32)
            return drop(6);
        return mouse(6, p[3] - 32, p[4] - 32, p[5] - 32, (p[3] & 3) == 3 && !(p[3] & 64), buttons);
    }
    std::size_t i = 2;
    uchar prefix = 0;
    if (p[i] >= 0x3C && p[i] <= 0x3F)
        prefix = p[i++];
    std::size_t paramsStart = i;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;
    std::size_t paramsEnd = i;
    bool intermediate = false;
    // rxvt's Shift modifier "CSI n $" ends on what is an intermediate byte elsewhere.
    bool rxvtShift = i < n && p[i] == '$' && prefix == 0 && paramsEnd > paramsStart;
    if (!rxvtShift) {
        while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) {
            intermediate = true;
            ++i;
        }
    }
    if (i >= n)
        return n >= TKeyDecoder::maxSequence ? drop(n) : incomplete();
    uchar final = p[i];
    std::size_t length = i + 1;
    if (!rxvtShift && !isFinal(final))
        return drop(i); // broken off by a byte that belongs to no sequence: read it afresh
    Params params = parseParams(p + paramsStart, paramsEnd - paramsStart);
    if (!params.valid || intermediate || length > TKeyDecoder::maxSequence)
        return drop(length);

    if (prefix == '<') {
        if ((final != 'M' && final != 'm') || params.count != 3 || params.value[1] < 1 ||
            params.value[2] < 1)
            return drop(length);
        return mouse(length, params.value[0], params.value[1], params.value[2], final == 'm',
                     buttons);
    }
    if (prefix != 0)
        return drop(length);

    int mods = params.mods(1);
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
        int number = params.at(0, 0);
        if (final == '$')
            mods |= modShift;
        else if (final == '^')
            mods |= modCtrl;
        else if (final == '@')
            mods |= modCtrl | modShift;
        Named k = numbered(tildeKeys, number);
        if (k == nNone && (k = numbered(shiftedFunctionKeys, number)) != nNone)
            mods |= modShift;
        return named(length, k, mods); // 200~ and 201~ (paste brackets) fall out as nNone
    }
    case 'Z':
        return named(length, nTab, mods | modShift);
    case 'a':
    case 'b':
    case 'c':
    case 'd': // rxvt's Shift+arrows
        return named(length, letterKey(uchar(final - 'a' + 'A')), mods | modShift);
    case 'u': { // "CSI code;mods u": keys told by their character, as tmux's extended keys
        int code = params.at(0, 0);
        switch (code) {
        case 9:
            return named(length, nTab, mods);
        case 13:
            return named(length, nEnter, mods);
        case 27:
            return named(length, nEsc, mods);
        case 127:
            return named(length, nBack, mods);
        default:
            break;
        }
        if (code >= 0x20 && code <= 0x7E && (mods & modCtrl)) {
            char upper = upperAscii(char(code));
            if (upper < 'A' || upper > 'Z')
                return drop(length);
            ushort state = stateOf(mods & (modCtrl | modAlt | modMeta));
            return key(length, ushort(upper - '@'), state);
        }
        int cp = cp866::fromUnicode(char32_t(code));
        if (cp < 0 && !(mods & (modAlt | modMeta)))
            return typed(length, char32_t(code), stateOf(mods & modShift));
        if (cp < 0)
            return drop(length);
        Step s = key(length - 1, ushort(cp), stateOf(mods & modShift));
        if (mods & (modAlt | modMeta))
            return withAlt(s);
        s.length = length;
        return s;
    }
    default:
        return named(length, letterKey(final), mods);
    }
}

/// ESC O: the keypad and cursor keys in application mode, xterm's F1..F4, rxvt's Ctrl+arrows.
Step singleShift(const uchar *p, std::size_t n)
{
    std::size_t i = 2;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';'))
        ++i;
    if (i >= n)
        return n >= TKeyDecoder::maxSequence ? drop(n) : incomplete();
    Params params = parseParams(p + 2, i - 2);
    int mods = params.count ? params.mods(params.count - 1) : 0;
    uchar final = p[i];
    std::size_t length = i + 1;
    if (final >= 'a' && final <= 'd')
        return named(length, letterKey(uchar(final - 'a' + 'A')), mods | modCtrl);
    if (final == 'M')
        return named(length, nEnter, mods);
    if (final == 'k')
        return named(length, nGrayPlus, mods);
    if (final == 'm')
        return named(length, nGrayMinus, mods);
    static constexpr char keypad[] = "*+,-./0123456789";
    if (final >= 'j' && final <= 'y')
        return key(length, uchar(keypad[final - 'j']), 0);
    if (final == 'X')
        return key(length, '=', 0);
    if (isFinal(final))
        return named(length, letterKey(final), mods);
    return drop(i);
}

/// Input that starts with ESC.
Step escape(const uchar *p, std::size_t n, bool timedOut, uchar &buttons, const char32_t *eightBit)
{
    if (n == 1)
        return timedOut ? key(1, kbEsc, 0) : incomplete();
    if (p[1] == '[' || p[1] == 'O') {
        Step s = p[1] == '[' ? controlSequence(p, n, buttons) : singleShift(p, n);
        if (s.status == Status::incomplete && timedOut && n == 2)
            return withAlt(plainChar(p + 1, 1, eightBit)); // Alt+[ or Alt+O: nothing followed
        return s;
    }
    if (p[1] == 0x1B) {
        if (n == 2 && !timedOut)
            return incomplete();
        // Alt with a sequence (rxvt and others send Alt+arrow as ESC ESC [ A);
        // otherwise the first ESC was the Esc key on its own.
        if (n > 2 && (p[2] == '[' || p[2] == 'O')) {
            Step s = escape(p + 1, n - 1, timedOut, buttons, eightBit);
            if (s.status == Status::incomplete || !s.have)
                return s.status == Status::incomplete ? s : drop(s.length + 1);
            if (s.input.kind == TRawInput::key) {
                ushort code = s.input.keyDown.keyCode;
                for (const KeyCodes &k : keyCodes) {
                    if (k.alt && (code == k.plain || code == k.shift || code == k.ctrl)) {
                        s.input.keyDown.keyCode = k.alt;
                        break;
                    }
                }
                s.input.keyDown.controlKeyState |= kbLeftAlt;
                s.input.controlKeyState |= kbLeftAlt;
            }
            s.length += 1;
            return s;
        }
        return key(1, kbEsc, 0);
    }
    Step s = plainChar(p + 1, n - 1, eightBit);
    if (s.status == Status::incomplete)
        return s;
    return withAlt(s);
}

} // namespace

void TKeyDecoder::setCodeset(std::string_view codeset)
{
    eightBit = eightBitCodeset(codeset);
}

void TKeyDecoder::feed(std::string_view bytes, uint64_t nowMs)
{
    if (bytes.empty())
        return;
    buffer.append(bytes);
    lastByteMs = nowMs;
}

namespace
{

// A bracketed paste: the terminal sends the pasted text between these two.
constexpr char pasteBegins[] = "\x1b[200~", pasteEnds[] = "\x1b[201~";

bool startsWith(const uchar *p, std::size_t n, const char (&sequence)[sizeof pasteBegins])
{
    const std::size_t length = sizeof pasteBegins - 1;
    return n >= length && std::equal(p, p + length, reinterpret_cast<const uchar *>(sequence));
}

} // namespace

bool TKeyDecoder::next(TRawInput &input, uint64_t nowMs)
{
    if (!pendingKeys.empty()) {
        input = key(0, ushort(uchar(pendingKeys[0])), pendingState).input;
        pendingKeys.erase(0, 1);
        return true;
    }
    bool timedOut = nowMs < lastByteMs || nowMs - lastByteMs >= uint64_t(escDelayMs);
    std::size_t start = 0;
    bool found = false;
    while (start < buffer.size() && !found) {
        const uchar *p = reinterpret_cast<const uchar *>(buffer.data()) + start;
        std::size_t n = buffer.size() - start;
        if (const bool begins = startsWith(p, n, pasteBegins);
            begins || startsWith(p, n, pasteEnds)) {
            pasting = begins;
            start += sizeof pasteBegins - 1;
            continue;
        }
        // Pasted, a tab or a line end separates words: one blank (CR LF is one line end, so a
        // CR waits a moment for its LF).
        const bool pastedBreak = pasting && (p[0] == '\t' || p[0] == '\r' || p[0] == '\n');
        if (pastedBreak && p[0] == '\r' && n == 1 && !timedOut)
            break;
        Step s = pastedBreak    ? key(p[0] == '\r' && n > 1 && p[1] == '\n' ? 2 : 1, ' ', 0)
                 : p[0] == 0x1B ? escape(p, n, timedOut, buttons, eightBit)
                                : plainChar(p, n, eightBit);
        if (s.refused)
            ++refused;
        if (s.status == Status::incomplete) {
            if (!timedOut)
                break;
            s = drop(n); // an unfinished sequence that nothing completed in time
        }
        start += std::max<std::size_t>(s.length, 1);
        if (pasting && s.have) {
            // Pasted text is only typed: its line ends, tabs and any sequences in it would
            // otherwise act as keys (Enter storing an edit half pasted, Tab moving away).
            if ((!pastedBreak && (p[0] < 0x20 || p[0] == 0x7F)) || s.input.kind != TRawInput::key)
                continue;
            s.input.keyDown.controlKeyState |= kbPaste;
            s.input.controlKeyState |= kbPaste;
        }
        if (s.have) {
            input = s.input;
            found = true;
            if (s.more && *s.more) {
                pendingKeys = s.more;
                pendingState = s.input.keyDown.controlKeyState;
            }
        }
    }
    buffer.erase(0, std::min(start, buffer.size()));
    return found;
}

int TKeyDecoder::msUntilDecided(uint64_t nowMs) const
{
    if (buffer.empty())
        return -1;
    uint64_t elapsed = nowMs < lastByteMs ? uint64_t(escDelayMs) : nowMs - lastByteMs;
    return elapsed >= uint64_t(escDelayMs) ? 0 : int(uint64_t(escDelayMs) - elapsed);
}

int TKeyDecoder::takeRefused()
{
    const int count = refused;
    refused = 0;
    return count;
}

void TKeyDecoder::reset()
{
    buffer.clear();
    pendingKeys.clear();
    pasting = false;
    buttons = 0;
}

} // namespace tv::platform
