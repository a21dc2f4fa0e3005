// The terminal's key and mouse decoder fed arbitrary bytes at arbitrary times: it never
// crashes, never keeps more than its sequence limit, and every item it gives is one the
// library can take (a known kind, a mouse position that is not negative, a wheel notch that
// is one direction).

#include <keydecoder.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using tv::platform::TKeyDecoder;
    TKeyDecoder decoder;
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
    return 0;
}
