// The SDR's RDS path from the block synchronisation on: blocks of any data with any offset
// word, some with bit errors, laid end to end as the demodulator hands over their bits. Whatever
// a transmitter sends, the programme name is at most 8 characters, none of them a control
// byte, a line end or a highlight mark, and nothing faults.

#include <cards/rtlsdr/rdsblocksync.h>
#include <radio/rdsdecoder.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

constexpr std::uint16_t offsets[] = {rdsOffsetA, rdsOffsetB, rdsOffsetC, rdsOffsetCPrime,
                                     rdsOffsetD};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TRdsDecoder decoder;
    TRdsBlockSync sync(decoder);
    // Three bytes a block: the offset word (low three bits; 5-7 give loose bits instead of a
    // block) and an error pattern to flip (high bits), then the 16 information bits.
    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        const std::uint8_t how = data[at];
        const std::uint16_t bits = std::uint16_t(data[at + 1] << 8 | data[at + 2]);
        const unsigned kind = how & 7;
        if (kind >= 5) {
            for (int b = 15; b >= 0; --b)
                sync.putBit((bits >> b) & 1);
            continue;
        }
        std::uint32_t block = std::uint32_t(bits) << 10 | (rdsCheckBits(bits) ^ offsets[kind]);
        if (how >> 3)
            block ^= std::uint32_t(how >> 3) << (bits % 22);
        for (int b = 25; b >= 0; --b)
            sync.putBit((block >> b) & 1);
        if (how == 0xFF)
            sync.reset();
    }
    const std::string name = decoder.ps();
    require(name.size() <= 8, "a name longer than 8 characters");
    for (char c : name) {
        const auto b = std::uint8_t(c);
        require(b >= 0x20 && b != 0x7F && c != '~', "a control byte or mark in the name");
    }
    require(name.empty() || name.back() != ' ', "a name ending in a blank");
    require(sync.blocksBad() <= sync.blocksReceived(), "more bad blocks than blocks");
    return 0;
}
