#pragma once
// The channel filter before the discriminator: a FIR low-pass that keeps every decimation-th
// output, on complex samples with real taps. It runs on every sample of the stick (a million a
// second, a hundred taps each), the receiver's largest share of a core, so it computes four
// products at a time with the compiler's vector types and only the outputs that are kept.

#include <complex>
#include <cstddef>
#include <vector>

class TChannelDecimator
{
public:
    /// taps: the impulse response, first tap first.
    TChannelDecimator(const std::vector<float> &taps, unsigned aDecimation);
    /// Forgets the past samples (as if zeros had come before).
    void reset();
    /// Takes outputs * decimation samples of in and gives outputs filtered ones; each output
    /// is of the input window that ends with the first sample of its group.
    void execute(const std::complex<float> *in, std::size_t outputs, std::complex<float> *out);

private:
    unsigned decimation;
    std::size_t length;         ///< taps, made even with a zero one
    std::vector<float> weights; ///< the taps last first, each twice (for re and im)
    std::vector<float> samples; ///< length - 1 past samples, re and im, then the new ones
};
