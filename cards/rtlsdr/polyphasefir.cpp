// The receiver's polyphase FIR.

#include <cards/rtlsdr/polyphasefir.h>

#include <algorithm>
#include <cstring>

namespace
{

using TFour = float __attribute__((vector_size(16)));
/// The same, read from any float (the samples' windows start at every other one).
using TFourAnywhere = float __attribute__((vector_size(16), aligned(alignof(float))));

/// Four floats from at (always inlined: the sanitizers' builds leave the loop alone).
__attribute__((always_inline)) inline TFour load(const float *at)
{
    return *reinterpret_cast<const TFourAnywhere *>(at);
}

} // namespace

TPolyphaseFir::TPolyphaseFir(const std::vector<float> &taps, unsigned anInterpolation,
                             unsigned aDecimation)
    : up(std::max(1u, anInterpolation)), down(std::max(1u, aDecimation))
{
    // Two floats a tap and an even number of taps a phase: the products come four at a time.
    length = (taps.size() + up - 1) / up;
    length = std::max<std::size_t>(2, length + length % 2);
    weights.assign(2 * length * up, 0.0f);
    for (std::size_t k = 0; k < taps.size(); ++k) {
        const std::size_t phase = k % up, j = length - 1 - k / up;
        float *w = weights.data() + 2 * length * phase;
        w[2 * j] = w[2 * j + 1] = taps[k];
    }
    for (unsigned k = 0; k < up; ++k) {
        phaseOf.push_back(k * down % up);
        endOf.push_back(k * down / up);
    }
    reset();
}

void TPolyphaseFir::reset()
{
    samples.assign(2 * (length - 1), 0.0f);
}

// Every sample of the stick passes here: checked by the sanitizers, the loop would run
// several times slower than the stick delivers, and the sanitized card would drop samples. Its
// reads stay within samples and weights by construction (the window of the last output ends
// before the last sample).
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
void TPolyphaseFir::execute(const std::complex<float> *in, std::size_t steps,
                            std::complex<float> *out)
{
    const std::size_t past = 2 * (length - 1);
    const std::size_t fresh = 2 * steps * down;
    samples.resize(past + fresh);
    if (fresh > 0)
        std::memcpy(samples.data() + past, in, fresh * sizeof(float));
    const std::size_t floats = 2 * length, stride = 2 * down;
    for (unsigned k = 0; k < up; ++k) {
        const float *w = weights.data() + floats * phaseOf[k];
        const float *first = samples.data() + 2 * endOf[k];
        std::size_t s = 0;
        // The outputs of one phase in four steps at once: each tap is read once for the four.
        for (; s + 4 <= steps; s += 4) {
            const float *x = first + s * stride;
            TFour a = {0, 0, 0, 0}, b = a, c = a, d = a;
            for (std::size_t i = 0; i < floats; i += 4) {
                const TFour tap = load(w + i);
                a += tap * load(x + i);
                b += tap * load(x + stride + i);
                c += tap * load(x + 2 * stride + i);
                d += tap * load(x + 3 * stride + i);
            }
            out[s * up + k] = {a[0] + a[2], a[1] + a[3]};
            out[(s + 1) * up + k] = {b[0] + b[2], b[1] + b[3]};
            out[(s + 2) * up + k] = {c[0] + c[2], c[1] + c[3]};
            out[(s + 3) * up + k] = {d[0] + d[2], d[1] + d[3]};
        }
        for (; s < steps; ++s) {
            // The window of the output: length pairs ending with its input.
            const float *x = first + s * stride;
            TFour a = {0, 0, 0, 0}, b = a;
            std::size_t i = 0;
            for (; i + 8 <= floats; i += 8) {
                a += load(w + i) * load(x + i);
                b += load(w + i + 4) * load(x + i + 4);
            }
            if (i < floats)
                a += load(w + i) * load(x + i);
            a += b;
            out[s * up + k] = {a[0] + a[2], a[1] + a[3]};
        }
    }
    // What the next windows reach back to.
    std::memmove(samples.data(), samples.data() + fresh, past * sizeof(float));
    samples.resize(past);
}
