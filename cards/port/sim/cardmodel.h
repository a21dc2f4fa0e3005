#pragma once
// A simulated radio card: it decodes the bytes its driver writes, with the time between them,
// into a frequency and a sound state, answers reads as the card would, and reports every
// sequence that its card would take otherwise than the driver meant: a wait too short or far
// too long, a clock edge out of order, a bit that changes within a word, a word left untaken, a
// write the protocol does not have.
//
// Adding a card model: derive from TCardModel in cardmodels.cpp, decode in write, answer in
// read, call tuneTo / setSound / reject; add it with its card's kind to cardModels.

#include <cards/port/portcards.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSimBus;

class TCardModel
{
public:
    TCardModel(const TPortCardKind &aKind, std::uint16_t aBase);
    virtual ~TCardModel() = default;

    /// A byte written to one of the card's addresses at time nowUs.
    void write(std::uint16_t address, std::uint8_t value, std::uint64_t nowUs)
    {
        decode(address, value, nowUs);
        lastWriteUs = nowUs;
        waitedMs = 0;
    }
    /// A byte read from one of the card's addresses at time nowUs.
    std::uint8_t read(std::uint16_t address, std::uint64_t nowUs) { return answer(address, nowUs); }
    /// A wait that the program asked for on the bus, whichever card it was meant for.
    void waited(unsigned ms) { waitedMs += ms; }
    /// A read of any address on the bus; beforeAnyWrite while nothing has been written to the
    /// bus yet, when the reads are the probes of detection.
    void observeRead(std::uint16_t address, bool beforeAnyWrite);

    const char *key() const { return kind.key.data(); }
    std::uint16_t base() const { return basePort; }
    int span() const { return kind.span; }
    bool occupies(std::uint16_t address) const
    {
        return address >= basePort && address < basePort + kind.span;
    }

    /// kHz the card is tuned to, 0 before its first tuning.
    std::uint32_t frequency() const { return tunedKHz; }
    bool soundOn() const { return sound; }
    /// Whether the card receives a station where it is tuned.
    bool atStation() const;
    /// What the card did not understand, in order.
    const std::vector<std::string> &errors() const { return rejected; }

    void attach(TSimBus *aBus) { bus = aBus; }

protected:
    virtual void decode(std::uint16_t address, std::uint8_t value, std::uint64_t nowUs) = 0;
    virtual std::uint8_t answer(std::uint16_t address, std::uint64_t nowUs) = 0;

    void tuneTo(std::uint32_t kHz);
    void setSound(bool on);
    void reject(std::string text);
    /// Whether at least ms have passed since the previous write; reported when not.
    bool paced(std::uint64_t nowUs, unsigned ms);
    /// Whether the waits asked for since the previous write stay below twice ms, the
    /// protocol's wait; reported when not.
    bool notSlow(unsigned ms);
    /// The milliseconds of waits asked for since the previous write.
    std::uint64_t waitedSinceWrite() const { return waitedMs; }

    /// The address, from its base, that the driver reads to find the card.
    std::uint16_t probeOffset = 0;

private:
    std::uint64_t lastWriteUs = 0;
    std::uint64_t waitedMs = 0;
    bool firstPortProbed = false;
    const TPortCardKind &kind;
    std::uint16_t basePort;
    std::uint32_t tunedKHz = 0;
    bool sound = false;
    std::vector<std::string> rejected;
    TSimBus *bus = nullptr;
};

/// A card's kind (key, span, jumper ports) with the factory of its model.
struct TCardModelKind {
    const TPortCardKind &kind;
    std::unique_ptr<TCardModel> (*make)(std::uint16_t base);
};

/// The model of every port card, in the order of detection.
extern const TCardModelKind cardModels[std::size(portCardKinds)];

/// The model of the card with this key at base, or null for a key no card has.
std::unique_ptr<TCardModel> makeCardModel(std::string_view key, std::uint16_t base);
