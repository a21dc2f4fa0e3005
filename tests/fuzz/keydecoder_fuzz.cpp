// The terminal's key and mouse decoder fed arbitrary bytes at arbitrary times, in each
// encoding a terminal may type in: it never crashes, never keeps more than its sequence limit,
// and every item it gives is one the library can take (a known kind, a mouse position that is
// not negative, a wheel notch that is one direction).

#include <keydecoder.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

using tv::platform::TKeyDecoder;

void decode(const std::uint8_t *data, std::size_t size, const char *codeset)
{
    TKeyDecoder decoder;
    decoder.setCodeset(codeset);
    std::uint64_t now = 0;
    std::size_t i = 0;
    while (i < size) {
        // Each chunk: one byte of time step (0-255 ms) and one of length, then the bytes.
        now += data[i++];
        std::size_t length = i < size ? data[i++] % 16 : 0;
        if (length > size - i)
            length = size - i;
        decoder.feed(std::string_view(reinterpret_cast<const char *>(data + i), length), now);
        i += length;
        TRawInput input;
        while (decoder.next(input, now)) {
            if (input.kind != TRawInput::key && input.kind != TRawInput::mouse)
                std::abort();
            if (input.kind == TRawInput::mouse) {
                if (input.where.x < 0 || input.where.y < 0)
                    std::abort();
                const uchar w = input.wheel;
                if (w != 0 && w != mwUp && w != mwDown && w != mwLeft && w != mwRight)
                    std::abort();
            }
        }
        if (decoder.msUntilDecided(now) > TKeyDecoder::escDelayMs)
            std::abort();
    }
    // Once the Esc delay has passed, nothing unfinished is left waiting.
    TRawInput input;
    now += TKeyDecoder::escDelayMs + 1;
    while (decoder.next(input, now)) {
    }
    if (decoder.msUntilDecided(now) != -1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (const char *codeset : {"UTF-8", "KOI8-R", "KOI8-U", "IBM866", "ISO-8859-5", "CP1251",
                                "ISO-8859-1", "ANSI_X3.4-1968"})
        decode(data, size, codeset);
    return 0;
}
