#pragma once
// The receiver's FIR filters: a low-pass on pairs of samples with real taps that changes the
// rate by interpolation / decimation and computes only the outputs it keeps. The channel filter
// runs it on complex samples (decimation by 4, a million samples a second, a hundred taps each,
// the receiver's largest share of a core); the sound's resampler on mono and side together,
// the pair's first and second value. It computes four products at a time with the compiler's
// vector types, and four outputs of a phase together, so that each tap is read once for them
// (the loads, not the products, are what the loop waits for).

#include <complex>
#include <cstddef>
#include <vector>

class TPolyphaseFir
{
public:
    /// taps: the impulse response at interpolation times the input's rate, first tap first. Its
    /// gain is that of each output: a filter that keeps the level sums to interpolation.
    TPolyphaseFir(const std::vector<float> &taps, unsigned anInterpolation, unsigned aDecimation);
    /// Forgets the past samples (as if zeros had come before).
    void reset();
    /// Takes steps * decimation pairs of in and gives steps * interpolation filtered ones. Output
    /// k is that of the input interpolated with zeros, at k * decimation: its window ends with
    /// input k * decimation / interpolation (rounded down), and it uses every interpolation-th
    /// tap from k * decimation % interpolation on.
    void execute(const std::complex<float> *in, std::size_t steps, std::complex<float> *out);

    unsigned interpolation() const { return up; }
    unsigned decimation() const { return down; }

private:
    unsigned up, down;
    std::size_t length;         ///< taps of one phase, made even with zero ones
    std::vector<float> weights; ///< per phase, its taps last first, each twice (for the pair)
    std::vector<unsigned> phaseOf, endOf; ///< for each output of a step: phase, window's end
    std::vector<float> samples;           ///< length - 1 past pairs, then the new ones
};
