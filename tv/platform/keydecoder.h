#pragma once
// TKeyDecoder: turns the bytes a terminal sends into Turbo Vision keys and mouse states.
// It knows nothing of the terminal itself: it is fed bytes and the time they arrived, so the
// same decoder serves xterm, tmux, rxvt and the Linux console, and the tests.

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

    /// Adds bytes read from the terminal at time nowMs.
    void feed(std::string_view bytes, uint64_t nowMs);
    /// The next complete input item; false when none is waiting yet. Bytes that make no key
    /// (garbage, unknown sequences, characters code page 866 lacks) are dropped silently.
    bool next(TRawInput &input, uint64_t nowMs);
    /// Ms from nowMs until next() will decide about the unfinished bytes waiting; -1 if none.
    int msUntilDecided(uint64_t nowMs) const;
    /// Forgets unfinished bytes and the buttons held (when the terminal is taken again).
    void reset();

private:
    std::string buffer;
    uint64_t lastByteMs = 0;
    uchar buttons = 0; ///< the mouse buttons held, as the terminal's reports left them
};

} // namespace tv::platform
