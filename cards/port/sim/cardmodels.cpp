// The four card models, each the inverse of its driver: it takes the bytes and the time between
// them as its card would, and rejects what its card would not understand.

#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>

#include <cstdio>
#include <string>
#include <vector>

bool TCardModel::atStation() const
{
    return bus && tunedKHz != 0 && bus->atStation(tunedKHz);
}

void TCardModel::tuneTo(std::uint32_t kHz)
{
    if (kHz == tunedKHz)
        return;
    tunedKHz = kHz;
    if (bus)
        bus->reportState(*this);
}

void TCardModel::setSound(bool on)
{
    if (on == sound)
        return;
    sound = on;
    if (bus)
        bus->reportState(*this);
}

void TCardModel::reject(std::string text)
{
    if (bus)
        bus->reportError(key(), text);
    rejected.push_back(std::move(text));
}

bool TCardModel::paced(std::uint64_t nowUs, unsigned ms)
{
    const std::uint64_t since = nowUs - lastWriteUs;
    if (since >= std::uint64_t(ms) * 1000)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "clocked too fast: %llu us between writes, needs %u ms",
                  static_cast<unsigned long long>(since), ms);
    reject(text);
    return false;
}

bool TCardModel::notSlow(unsigned ms)
{
    if (waitedMs < 2 * std::uint64_t(ms))
        return true;
    char text[96];
    std::snprintf(text, sizeof text,
                  "clocked too slowly: %llu ms of waits between writes, needs %u",
                  static_cast<unsigned long long>(waitedMs), ms);
    reject(text);
    return false;
}

void TCardModel::observeRead(std::uint16_t address, bool beforeAnyWrite)
{
    // The driver of a probed card looks for it at its first jumper port, then at its second.
    if (!kind.probed || !beforeAnyWrite)
        return;
    const std::uint16_t first = std::uint16_t(kind.jumperPorts[0] + probeOffset);
    const std::uint16_t second = std::uint16_t(kind.jumperPorts[1] + probeOffset);
    char text[96];
    if (address == first) {
        firstPortProbed = true;
    } else if (address == second && !firstPortProbed) {
        std::snprintf(text, sizeof text, "probed at 0x%03x before 0x%03x", unsigned(second),
                      unsigned(first));
        reject(text);
    }
}

TCardModel::TCardModel(const TPortCardKind &aKind, std::uint16_t aBase)
    : kind(aKind), basePort(aBase)
{
}

namespace
{

std::string hexByte(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", unsigned(value));
    return text;
}

/// The bits a card takes from its serial input, two writes to a bit: the data with the clock
/// low, then the same data with the clock high, whose rising edge latches it.
class TSerialInput
{
public:
    void clear()
    {
        bits.clear();
        clockHigh = true; // a word starts with the clock low
        spoiled = false;
    }
    /// What the card would take otherwise than meant in this write, or null.
    const char *sample(bool clock, bool data)
    {
        const char *fault = nullptr;
        if (clock && clockHigh)
            fault = data != latched ? "data changed while the clock was high"
                                    : "clock high twice: the card takes one bit";
        else if (!clock && !clockHigh)
            fault = "a bit without its clock pulse";
        else if (clock && data != setUp)
            fault = "data changed with the rising clock";
        else if (clock)
            bits.push_back(data);
        if (clock)
            latched = data;
        else
            setUp = data;
        clockHigh = clock;
        return fault;
    }
    /// Whether the last bit has had its clock pulse, so the word may end here.
    bool atBitEnd() const { return clockHigh; }

    std::vector<bool> bits;
    /// Set when the card may have lost or misread a bit: such a word is not taken.
    bool spoiled = false;

private:
    bool clockHigh = true;
    bool latched = false;
    bool setUp = false;
};

/// value's bits first to first + count - 1 of a word sent least significant first.
std::uint32_t lsbField(const std::vector<bool> &bits, std::size_t first, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint32_t(bits[first + i]) << i;
    return value;
}

/// Whether bits from first on read as pattern ("0 1 ..."); '?' matches either.
bool matches(const std::vector<bool> &bits, std::size_t first, const char *pattern)
{
    for (std::size_t i = first; *pattern; ++pattern) {
        if (*pattern == ' ')
            continue;
        if (i >= bits.size())
            return false;
        if (*pattern != '?' && bits[i] != (*pattern == '1'))
            return false;
        ++i;
    }
    return true;
}

constexpr std::uint32_t ifKHz = 10700;
constexpr unsigned edgeMs = 1;

// A card that takes its tuning word through a serial input, one bit per clock pulse, with a
// millisecond between the bytes of a word: at least that, and less than twice that.
class TSerialCardModel : public TCardModel
{
protected:
    using TCardModel::TCardModel;

    /// A byte with the transfer line up: the first opens a word, every later one must be paced.
    /// lineBits are the bits of the byte that must stay as they are throughout the word.
    void shift(bool clockLine, bool dataLine, std::uint8_t lineBits, std::uint64_t nowUs)
    {
        if (!inTransfer) {
            input.clear();
            wordLines = lineBits;
        } else {
            if (!paced(nowUs, edgeMs) || !notSlow(edgeMs))
                input.spoiled = true;
            if (lineBits != wordLines) {
                reject("bits " + hexByte(lineBits ^ wordLines) + " changed within a tuning word");
                input.spoiled = true;
            }
        }
        inTransfer = true;
        if (const char *fault = input.sample(clockLine, dataLine)) {
            reject(fault);
            input.spoiled = true;
        }
    }

    /// The byte that closes a word, paced like the bits before it, with the same lineBits.
    void endTransfer(std::uint8_t lineBits, std::uint64_t nowUs)
    {
        if (!paced(nowUs, edgeMs) || !notSlow(edgeMs))
            input.spoiled = true;
        if (lineBits != wordLines) {
            reject("bits " + hexByte(lineBits ^ wordLines) +
                   " changed at the end of a tuning word");
            input.spoiled = true;
        }
        if (!input.atBitEnd()) {
            reject("tuning word ended within a bit");
            input.spoiled = true;
        }
        inTransfer = false;
    }

    /// A read while a word is half sent: the card would never take it.
    void refuseOpenWord()
    {
        if (!inTransfer)
            return;
        reject("read with a tuning word left untaken after " + std::to_string(input.bits.size()) +
               " bits");
        inTransfer = false;
    }

    /// Tunes to the 24-bit word of the AIMSlab and Aztech cards: a 0, the 13 bits of the divider
    /// (f + 10.7 MHz) / 50 kHz, least significant first, then the control bits.
    void takeDividerWord(const char *control)
    {
        if (input.spoiled)
            return; // already reported
        const std::vector<bool> &bits = input.bits;
        if (bits.size() != 24) {
            reject("tuning word of " + std::to_string(bits.size()) + " bits, needs 24");
            return;
        }
        if (bits[0] || !matches(bits, 14, control)) {
            reject("control bits of the tuning word are not 0 ... " + std::string(control));
            return;
        }
        const std::uint32_t divider = lsbField(bits, 1, 13);
        if (divider * 50 <= ifKHz) {
            reject("divider " + std::to_string(divider) + " below the intermediate frequency");
            return;
        }
        tuneTo(divider * 50 - ifKHz);
    }

    TSerialInput input;
    bool inTransfer = false;
    std::uint8_t wordLines = 0;
};

// SF16-FMI: at the base port the transfer, clock, data, sound and station-test lines; at base
// + 1 the status byte. The tuning word is 16 bits of divider (f / 50 + 214) and 8 control bits
// 0xC0, least significant first; the card takes it when the transfer line drops. A station test
// raises the test line, leaves the detector 150 ms, reads the status and lowers the line again.
class TSf16FmiModel final : public TSerialCardModel
{
public:
    explicit TSf16FmiModel(std::uint16_t base) : TSerialCardModel(sf16fmiKind, base)
    {
        probeOffset = 1;
    }

protected:
    static constexpr std::uint8_t transfer = 0x01, clock = 0x02, data = 0x04, soundBit = 0x08,
                                  testBit = 0x10, unknownBits = 0xE0;
    static constexpr unsigned settleMs = 150;

    void decode(std::uint16_t address, std::uint8_t value, std::uint64_t nowUs) override
    {
        if (address != base()) {
            reject("write to the status address: " + hexByte(value));
            return;
        }
        driven = true;
        if (value & unknownBits) {
            reject("byte with unknown bits: " + hexByte(value));
            return;
        }
        if (testing && (value & (transfer | testBit))) {
            reject("station test not ended with the resting byte: " + hexByte(value));
            testing = false;
        }
        if (value & transfer) {
            if (value & testBit)
                reject("station test during a tuning word: " + hexByte(value));
            shift(value & clock, value & data, value & soundBit, nowUs);
            setSound(value & soundBit);
            return;
        }
        if (inTransfer) {
            endTransfer(value & soundBit, nowUs);
            take();
        } else if (value & (clock | data)) {
            reject("clock or data outside a tuning word: " + hexByte(value));
        }
        if (value & testBit) {
            if (bool(value & soundBit) != soundOn())
                reject("station test that switches the sound: " + hexByte(value));
            testing = true;
            testStartUs = nowUs;
            return;
        }
        testing = false;
        setSound(value & soundBit);
    }

    std::uint8_t answer(std::uint16_t address, std::uint64_t nowUs) override
    {
        if (address == base())
            return 0xFF;
        refuseOpenWord();
        // Bit 0 low: the card is here. Bit 1 low: a station, once the detector has settled.
        std::uint8_t status = 0xFE;
        if (testing) {
            if (nowUs - testStartUs < std::uint64_t(settleMs) * 1000) {
                reject("status read " + std::to_string((nowUs - testStartUs) / 1000) +
                       " ms into the station test; the detector needs 150 ms");
            } else if (waitedSinceWrite() > settleMs) {
                reject("status read after " + std::to_string(waitedSinceWrite()) +
                       " ms of waits into the station test; the detector is read at 150 ms");
            } else if (atStation()) {
                status &= std::uint8_t(~0x02);
            }
        } else if (driven) {
            // Detection reads the status before anything is written; after that the driver
            // reads it for a station test only, whose line must be up.
            reject("status read outside a station test");
        }
        return status;
    }

private:
    void take()
    {
        if (input.spoiled)
            return;
        const std::vector<bool> &bits = input.bits;
        if (bits.size() != 24) {
            reject("tuning word of " + std::to_string(bits.size()) + " bits, needs 24");
            return;
        }
        if (lsbField(bits, 16, 8) != 0xC0) {
            reject("control bits " + hexByte(std::uint8_t(lsbField(bits, 16, 8))) +
                   " after the divider, needs 0xc0");
            return;
        }
        const std::uint32_t divider = lsbField(bits, 0, 16);
        if (divider < 214) {
            reject("divider " + std::to_string(divider) + " below the intermediate frequency");
            return;
        }
        tuneTo((divider - 214) * 50);
    }

    bool testing = false;
    std::uint64_t testStartUs = 0;
    bool driven = false; ///< written to since it was fitted: detection is over
};

// RadioTrack II: after the framing bytes 0xC8 0xC9 0xC9, 25 bits follow, each a pulse of the
// clock line in three writes (clock low, high, low, the data steady throughout): ten zeros,
// then 15 bits of the frequency plus 10.7 MHz in 12.5 kHz units, most significant first; 0xC8
// ends the sequence. In every other byte bit 0 is the mute line. A muted tuning ends on 0xC8;
// one with the sound on is followed by the sound-on byte.
class TRTrack2Model final : public TCardModel
{
public:
    explicit TRTrack2Model(std::uint16_t base) : TCardModel(rtrack2Kind, base) {}

protected:
    static constexpr std::uint8_t muteLine = 0x01, clock = 0x02, data = 0x04, frameIdle = 0xC8,
                                  frameSelect = 0xC9;

    void decode(std::uint16_t, std::uint8_t value, std::uint64_t nowUs) override
    {
        const bool afterTuning = closedTuning;
        closedTuning = false;
        // Within the framing and the bits every byte is paced; after a closing 0xC8 the next
        // one is too, but the port may then rest as long as it likes.
        const bool inSequence = state == shifting || (state == opening && selects > 0);
        if (state != idle && !paced(nowUs, edgeMs))
            spoiled = true;
        if (inSequence && !notSlow(edgeMs))
            spoiled = true;
        if (value == frameIdle) {
            if (state == shifting)
                take();
            else if (state == opening && selects > 0)
                reject("framing cut short after " + std::to_string(selects) + " of 0xc9 0xc9");
            closedTuning = state == shifting;
            startFraming();
            return;
        }
        if (value == frameSelect) {
            if (state == opening && selects < 2) {
                if (++selects == 2)
                    state = shifting;
            } else {
                reject("0xc9 outside the framing 0xc8 0xc9 0xc9");
                state = idle;
            }
            return;
        }
        if (value & ~(muteLine | clock | data)) {
            reject("byte with unknown bits: " + hexByte(value));
            return;
        }
        if (state == opening) {
            if (selects > 0)
                reject("framing cut short after " + std::to_string(selects) + " of 0xc9 0xc9");
            // 0xC8 alone ends a sequence: the card's input is closed again.
            state = idle;
        }
        if (state == shifting) {
            shiftBit(value);
        } else {
            if (value & (clock | data))
                reject("clock or data outside a tuning sequence: " + hexByte(value));
            else if (afterTuning && (value & muteLine) && !soundOn())
                reject("mute byte after a muted tuning, which ends on 0xc8");
        }
        setSound(!(value & muteLine));
    }

    std::uint8_t answer(std::uint16_t, std::uint64_t) override
    {
        if (state == shifting) {
            reject("read with a tuning sequence left untaken after " + std::to_string(bits.size()) +
                   " bits");
            state = idle;
        }
        // Bits 0 and 2 low: the card is here. Bit 1 low: a station.
        return atStation() ? 0xF8 : 0xFA;
    }

private:
    void startFraming()
    {
        state = opening;
        selects = 0;
        bits.clear();
        phase = leading;
        spoiled = false;
        firstBitWrite = true;
    }

    /// One of the three writes of a bit: the data with the clock low, the same with the clock
    /// high (the card latches it as the clock rises), the same with the clock low again.
    void shiftBit(std::uint8_t value)
    {
        const bool clockLine = value & clock, dataLine = value & data;
        const bool muted = value & muteLine;
        const char *fault = nullptr;
        switch (phase) {
        case leading:
            if (clockLine)
                fault = "clock rose without the write that sets the data";
            phase = pulse;
            break;
        case pulse:
            if (!clockLine)
                fault = "a bit without its clock pulse";
            else if (dataLine != bitData)
                fault = "data changed with the rising clock";
            else
                bits.push_back(dataLine);
            phase = trailing;
            break;
        case trailing:
            if (clockLine)
                fault = "clock high twice: the card takes one bit";
            else if (dataLine != bitData)
                fault = "data changed with the falling clock, before the bit was held";
            phase = leading;
            break;
        }
        if (firstBitWrite)
            sequenceMuted = muted;
        else if (muted != sequenceMuted)
            fault = "mute line changed within a tuning sequence";
        firstBitWrite = false;
        bitData = dataLine;
        if (fault) {
            reject(fault);
            spoiled = true;
        }
    }

    void take()
    {
        if (spoiled)
            return;
        if (phase != leading) {
            reject("tuning sequence ended within a bit");
            return;
        }
        if (bits.size() != 25) {
            reject("tuning sequence of " + std::to_string(bits.size()) + " bits, needs 25");
            return;
        }
        if (!matches(bits, 0, "0 0 0 0 0 0 0 0 0 0")) {
            reject("the ten leading bits are not all 0");
            return;
        }
        std::uint32_t word = 0;
        for (std::size_t i = 10; i < 25; ++i)
            word = word << 1 | std::uint32_t(bits[i]);
        const std::uint32_t kHz = word * 25 / 2;
        if (kHz <= ifKHz) {
            reject("tuning word " + std::to_string(word) + " below the intermediate frequency");
            return;
        }
        tuneTo(kHz - ifKHz);
    }

    enum { idle, opening, shifting } state = idle;
    enum { leading, pulse, trailing } phase = leading;
    int selects = 0;
    std::vector<bool> bits;
    bool bitData = false;
    bool firstBitWrite = true, sequenceMuted = false;
    bool spoiled = false;
    bool closedTuning = false; ///< the last byte was the 0xC8 that ends a tuning sequence
};

// AIMSlab RadioTrack: bits 7, 6 and 4 always set, 5 clear; bit 3 the sound, and the transfer,
// clock and data lines in bits 0 to 2. The card takes the word when the transfer line drops,
// on the resting byte of the sound the word was sent with. The sound-on byte is written only
// to switch the sound on.
class TAimslabModel final : public TSerialCardModel
{
public:
    explicit TAimslabModel(std::uint16_t base) : TSerialCardModel(aimslabKind, base) {}

protected:
    static constexpr std::uint8_t transfer = 0x01, clock = 0x02, data = 0x04, soundBit = 0x08,
                                  fixedMask = 0xF0, fixedBits = 0xD0;

    void decode(std::uint16_t, std::uint8_t value, std::uint64_t nowUs) override
    {
        if ((value & fixedMask) != fixedBits) {
            reject("byte without the fixed bits 0xd0: " + hexByte(value));
            return;
        }
        if (value & transfer) {
            shift(value & clock, value & data, value & soundBit, nowUs);
        } else if (inTransfer) {
            endTransfer(value & soundBit, nowUs);
            takeDividerWord("0 0 0 0 0 0 0 1 0 1");
        } else if (value & (clock | data)) {
            reject("clock or data outside a tuning word: " + hexByte(value));
        } else if ((value & soundBit) && soundOn()) {
            reject("sound-on byte while the sound is on");
        }
        setSound(value & soundBit);
    }

    std::uint8_t answer(std::uint16_t, std::uint64_t) override
    {
        refuseOpenWord();
        return atStation() ? 0xFD : 0xFF;
    }
};

// Aztech: the volume in bits 2 and 0 of every byte; bit 1 the transfer line, bit 6 the clock,
// bit 7 the data. The card needs a millisecond before each byte of a word, the first one
// included; it takes the word on the closing byte (data and clock high, transfer low) after the
// last bit. The tuner sets two volume levels only: 0 (muted) and 3.
class TAztechModel final : public TSerialCardModel
{
public:
    explicit TAztechModel(std::uint16_t base) : TSerialCardModel(aztechKind, base) {}

protected:
    static constexpr std::uint8_t volumeMask = 0x05, transfer = 0x02, clock = 0x40, data = 0x80,
                                  unknownBits = 0x38, mutedVolume = 0x00, soundVolume = 0x05;

    void decode(std::uint16_t, std::uint8_t value, std::uint64_t nowUs) override
    {
        if (value & unknownBits) {
            reject("byte with unknown bits: " + hexByte(value));
            return;
        }
        const std::uint8_t volume = value & volumeMask;
        const bool closing = (value & (clock | data)) == (clock | data) && !(value & transfer);
        if (value & transfer) {
            const bool opening = !inTransfer;
            // The wait before the first byte of a word, like those before the others.
            const bool waitedBefore = !opening || paced(nowUs, edgeMs);
            shift(value & clock, value & data, volume, nowUs);
            if (!waitedBefore)
                input.spoiled = true;
            if (opening && volume != mutedVolume && volume != soundVolume)
                reject("tuning word at volume bits " + hexByte(volume) + ", neither 0 nor 3");
        } else if (closing) {
            if (!inTransfer) {
                reject("closing byte without a tuning word: " + hexByte(value));
            } else {
                endTransfer(volume, nowUs);
                // The 18th bit is an option of the card that either value leaves it able to
                // take the word.
                takeDividerWord("0 0 0 ? 1 0 0 1 0 1");
            }
        } else {
            if (inTransfer) {
                reject("tuning word cut short after " + std::to_string(input.bits.size()) +
                       " bits");
                inTransfer = false;
            }
            if (value & (clock | data))
                reject("clock or data outside a tuning word: " + hexByte(value));
            else if (volume != mutedVolume && volume != soundVolume)
                reject("volume bits " + hexByte(volume) + ": a level neither 0 (muted) nor 3");
        }
        // Any volume but level 0 (no volume bit set) is sound.
        setSound(volume);
    }

    std::uint8_t answer(std::uint16_t, std::uint64_t) override
    {
        refuseOpenWord();
        return atStation() ? 0xFD : 0xFF;
    }
};

template <class Model> std::unique_ptr<TCardModel> make(std::uint16_t base)
{
    return std::make_unique<Model>(base);
}

} // namespace

const TCardModelKind cardModels[std::size(portCardKinds)] = {
    {sf16fmiKind, make<TSf16FmiModel>},
    {rtrack2Kind, make<TRTrack2Model>},
    {aimslabKind, make<TAimslabModel>},
    {aztechKind, make<TAztechModel>},
};

std::unique_ptr<TCardModel> makeCardModel(std::string_view key, std::uint16_t base)
{
    for (const TCardModelKind &model : cardModels)
        if (model.kind.key == key)
            return model.make(base);
    return nullptr;
}
