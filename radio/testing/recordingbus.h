#pragma once
// A port bus for tests and benchmarks: it keeps every access and every wait in order, on a
// virtual clock, and never sleeps. Reads answer from a table of port values (0xFF where none
// is set, like an address with no card behind it).

#include <radio/ports.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

struct TPortEvent {
    enum Kind : std::uint8_t { out, in, wait };
    Kind kind;
    std::uint16_t address = 0; ///< out, in
    std::uint8_t value = 0;    ///< out: written; in: read
    unsigned ms = 0;           ///< wait

    static TPortEvent write(std::uint16_t address, std::uint8_t value)
    {
        return {out, address, value, 0};
    }
    static TPortEvent read(std::uint16_t address, std::uint8_t value)
    {
        return {in, address, value, 0};
    }
    static TPortEvent pause(unsigned ms) { return {wait, 0, 0, ms}; }

    friend bool operator==(const TPortEvent &, const TPortEvent &) = default;
};

/// "out 0x384 0x09", "in 0x385 0xfe", "wait 1": as the simulated bus's trace writes them.
std::ostream &operator<<(std::ostream &os, const TPortEvent &event);

class TRecordingBus final : public TPortBus
{
public:
    /// Installs itself as the port bus; the destructor puts the previous one back.
    TRecordingBus();
    ~TRecordingBus() override;
    TRecordingBus(const TRecordingBus &) = delete;
    TRecordingBus &operator=(const TRecordingBus &) = delete;

    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t in(std::uint16_t address) override;
    void wait(unsigned count) override;

    /// What reading the address gives from now on.
    void answer(std::uint16_t address, std::uint8_t value) { answers[address] = value; }
    /// Called for each write, e.g. to change what a later read answers.
    std::function<void(std::uint16_t, std::uint8_t)> onWrite;

    std::vector<TPortEvent> events;
    std::uint64_t elapsedMs = 0; ///< the virtual clock: the sum of the waits
    void clear() { events.clear(); }

private:
    std::map<std::uint16_t, std::uint8_t> answers;
    TPortBus *previous;
};
