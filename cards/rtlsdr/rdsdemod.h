#pragma once
// The RDS demodulator: the 57 kHz subcarrier of the multiplex signal down to bits. A Costas
// loop recovers the suppressed carrier (so mono stations without a pilot are decoded too), a
// Gardner loop the symbol timing; the biphase symbols are paired into bits and differentially
// decoded for the block synchronisation.

#include <cards/rtlsdr/rdsblocksync.h>

#include <radio/rdsdecoder.h>

#include <complex>
#include <cstddef>
#include <memory>

class TRdsDemodulator
{
public:
    /// mpxRate: the rate of the multiplex samples (a multiple of 16 kHz).
    explicit TRdsDemodulator(double mpxRate);
    ~TRdsDemodulator();

    void process(const float *mpx, std::size_t count);
    void reset();

    const TRdsDecoder &decoder() const { return rds; }
    const TRdsBlockSync &blockSync() const { return sync; }

private:
    struct TState;
    std::unique_ptr<TState> state;
    TRdsDecoder rds;
    TRdsBlockSync sync{rds};
    void symbol(float value);
};
