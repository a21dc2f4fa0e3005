#pragma once
// TKeyDecoder: turns the bytes a terminal sends into Turbo Vision keys and mouse states.
// It knows nothing of the terminal itself: it is fed bytes and the time they arrived, so the
// same decoder serves xterm, tmux, rxvt and the Linux console, and the tests. Typed characters
// arrive in the encoding of the user's locale (UTF-8, or an 8-bit one such as KOI8-R or CP866)
// and leave as the program's code page 866.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tvision/platform.h>

namespace tv::platform
{

class TKeyDecoder
{
public:
    /// Ms after the last byte at which a lone Esc is taken as the Esc key and not as the start
    /// of a sequence (Alt+key or a function key); an unfinished sequence is then dropped.
    static constexpr int escDelayMs = 25;
    /// Bytes kept at most while a sequence is unfinished; a longer one is garbage.
    static constexpr std::size_t maxSequence = 64;

    /// The terminal's encoding, as nl_langinfo(CODESET) names it ("UTF-8", "KOI8-R", "IBM866",
    /// "ISO-8859-5", ...). An encoding not known as an 8-bit one is read as UTF-8, which is
    /// also what a new decoder reads.
    void setCodeset(std::string_view codeset);

    /// Adds bytes read from the terminal at time nowMs.
    void feed(std::string_view bytes, uint64_t nowMs);
    /// The next complete input item; false when none is waiting yet. A character code page
    /// 866 lacks is typed as its plain likeness (cp866::likeness: "—" as "-", "…" as three
    /// keys "..."), or refused when it has none (refusedCount tells). Pasted, a tab or a line
    /// end (CR LF as one) is typed as one blank. Other bytes that make no key (garbage,
    /// unknown sequences) are dropped silently.
    bool next(TRawInput &input, uint64_t nowMs);
    /// The characters refused since the last call, so that the terminal can ring its bell.
    int takeRefused();
    /// Ms from nowMs until next() will decide about the unfinished bytes waiting; -1 if none.
    int msUntilDecided(uint64_t nowMs) const;
    /// Forgets unfinished bytes and the buttons held (when the terminal is taken again).
    void reset();

private:
    std::string buffer;
    uint64_t lastByteMs = 0;
    uchar buttons = 0;    ///< the mouse buttons held, as the terminal's reports left them
    bool pasting = false; ///< inside a bracketed paste: characters only, flagged kbPaste
    /// The rest of a likeness typed for one character, one key each, with their state.
    std::string pendingKeys;
    ushort pendingState = 0;
    int refused = 0;
    /// The characters of the bytes from 0x80 in an 8-bit encoding; null for UTF-8.
    const char32_t *eightBit = nullptr;
};

} // namespace tv::platform
