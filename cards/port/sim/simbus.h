#pragma once
// The simulated ISA bus: card models fitted at their ports, simulated stations, and a trace of
// every access, wait and decoded card state, one line per event.

#include <cards/port/portcards.h>
#include <radio/ports.h>
#include <radio/sim/simulation.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TCardModel;

class TSimBus final : public TPortBus
{
public:
    /// trace: where the event lines go (null: nowhere); the bus does not own it.
    TSimBus(TSimClock &aClock, std::FILE *aTrace);
    ~TSimBus() override;
    TSimBus(const TSimBus &) = delete;
    TSimBus &operator=(const TSimBus &) = delete;

    /// Fits a card; it must sit at one of its jumper ports, on addresses no other card uses.
    void fit(std::unique_ptr<TCardModel> model);
    /// Limits the bus to these addresses, as the kernel opens only the ports the program asks
    /// for; an access to any other is an error. Until this is called, every jumper port of
    /// every card can be reached.
    void openPorts(std::vector<TPortSpan> ports) { opened = std::move(ports); }
    /// The simulated stations, in kHz.
    void setStations(std::vector<std::uint32_t> kHz) { stations = std::move(kHz); }
    /// Whether a card tuned to kHz receives a station: one lies within 25 kHz.
    bool atStation(std::uint32_t kHz) const;

    void out(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t in(std::uint16_t address) override;
    void wait(unsigned count) override;

    /// The first card with this key, or null.
    TCardModel *card(const char *key) const;
    const std::vector<std::unique_ptr<TCardModel>> &cards() const { return fitted; }
    std::uint64_t nowUs() { return clock.nowUs(); }

    // Trace lines of the card models.
    void reportState(const TCardModel &model);
    void reportError(const char *key, const std::string &text);

private:
    TCardModel *cardAt(std::uint16_t address) const;
    void line(const char *format, ...) __attribute__((format(printf, 2, 3)));

    TSimClock &clock;
    std::FILE *trace;
    std::vector<std::unique_ptr<TCardModel>> fitted;
    std::vector<std::uint32_t> stations;
    std::vector<TPortSpan> opened;
    bool written = false; ///< something was written: detection is over
};
