/*
 * Routes each port access to the card model that occupies the address, once the address is found
 * within the opened spans. Waits go to all fitted models and then to the clock. Models call back
 * through the report methods while they handle a byte, so what they decode lands in the same trace
 * as the accesses.
 */
#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>

#include <cstdarg>

namespace
{

/// A simulated station is received within this distance of its frequency.
constexpr std::uint32_t captureKHz = 25;

} // namespace

TSimBus::TSimBus(TSimClock &aClock, std::FILE *aTrace) : clock(aClock), trace(aTrace)
{
    for (const TPortCardKind *kind : portCardKinds)
        for (std::uint16_t base : kind->jumperPorts)
            opened.push_back({base, kind->span});
}

TSimBus::~TSimBus() = default;

void TSimBus::fit(std::unique_ptr<TCardModel> model)
{
    model->attach(this);
    fitted.push_back(std::move(model));
}

bool TSimBus::atStation(std::uint32_t kHz) const
{
    for (std::uint32_t station : stations) {
        // The smaller value is subtracted from the larger because an unsigned difference would
        // wrap: 99975 against 100000 gives 25, which still counts as received.
        const std::uint32_t distance = kHz > station ? kHz - station : station - kHz;
        if (distance <= captureKHz)
            return true;
    }
    return false;
}

TCardModel *TSimBus::cardAt(std::uint16_t address) const
{
    for (const auto &model : fitted)
        if (model->occupies(address))
            return model.get();
    return nullptr;
}

TCardModel *TSimBus::card(const char *key) const
{
    for (const auto &model : fitted)
        if (std::string_view(model->key()) == key)
            return model.get();
    return nullptr;
}

void TSimBus::out(std::uint16_t address, std::uint8_t value)
{
    if (!inPortSpans(opened, address)) {
        line("error bus out 0x%03x 0x%02x to a port that was not opened", unsigned(address),
             unsigned(value));
        return;
    }
    const std::uint64_t now = clock.nowUs();
    // Set even when no card sits at the address, but not by a refused write; from then on models
    // stop checking the probe order.
    written = true;
    line("out 0x%03x 0x%02x", unsigned(address), unsigned(value));
    if (TCardModel *model = cardAt(address))
        model->write(address, value, now);
}

std::uint8_t TSimBus::in(std::uint16_t address)
{
    if (!inPortSpans(opened, address)) {
        line("error bus in 0x%03x from a port that was not opened", unsigned(address));
        return 0xFF;
    }
    // Every model sees the read, not just the addressed one, since a probe of an empty first
    // jumper port must count before the second is tried.
    for (const auto &fittedModel : fitted)
        fittedModel->observeRead(address, !written);
    TCardModel *model = cardAt(address);
    const std::uint8_t value = model ? model->read(address, clock.nowUs()) : 0xFF;
    // Traced after the read because the value is needed, so a model's error lines precede it; for
    // a write they follow.
    line("in 0x%03x 0x%02x", unsigned(address), unsigned(value));
    return value;
}

void TSimBus::wait(unsigned count)
{
    line("wait %u", count);
    for (const auto &model : fitted)
        model->waited(count);
    clock.sleepMs(count);
}

void TSimBus::reportState(const TCardModel &model)
{
    line("card %s freq %u sound %s", model.key(), model.frequency(),
         model.soundOn() ? "on" : "off");
}

void TSimBus::reportError(const char *key, const std::string &text)
{
    line("error %s %s", key, text.c_str());
}

void TSimBus::line(const char *format, ...)
{
    if (!trace)
        return;
    char text[256];
    const int prefix =
        std::snprintf(text, sizeof text, "%llu ", static_cast<unsigned long long>(clock.nowUs()));
    va_list args;
    va_start(args, format);
    const int body =
        std::vsnprintf(text + prefix, sizeof text - std::size_t(prefix) - 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so a long line is clamped to 254, leaving the last
    // two bytes for newline and terminator.
    std::size_t end = std::size_t(prefix) + std::size_t(body > 0 ? body : 0);
    if (end > sizeof text - 2)
        end = sizeof text - 2;
    text[end] = '\n';
    text[end + 1] = '\0';
    // One whole line per write, flushed, so that a reader sees it while the program runs.
    std::fputs(text, trace);
    std::fflush(trace);
}
