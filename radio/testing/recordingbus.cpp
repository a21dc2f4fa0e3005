/*
 * Takes the port bus's place while the object lives and logs accesses and waits in one sequence,
 * adding waits to a counter instead of sleeping. Nested instances must be destroyed in reverse
 * order, since each puts back the bus it found.
 */
#include <radio/testing/recordingbus.h>

#include <cstdio>

std::ostream &operator<<(std::ostream &os, const TPortEvent &event)
{
    char text[32];
    switch (event.kind) {
    case TPortEvent::out:
    case TPortEvent::in:
        std::snprintf(text, sizeof text, "%s 0x%03x 0x%02x",
                      event.kind == TPortEvent::out ? "out" : "in", unsigned(event.address),
                      unsigned(event.value));
        break;
    case TPortEvent::wait:
        std::snprintf(text, sizeof text, "wait %u", event.ms);
        break;
    }
    return os << text;
}

TRecordingBus::TRecordingBus() : previous(installPortBus(this)) {}

TRecordingBus::~TRecordingBus()
{
    installPortBus(previous);
}

void TRecordingBus::out(std::uint16_t address, std::uint8_t value)
{
    events.push_back(TPortEvent::write(address, value));
    // Runs after the write is logged, so an answer it changes affects only later reads.
    if (onWrite)
        onWrite(address, value);
}

std::uint8_t TRecordingBus::in(std::uint16_t address)
{
    auto it = answers.find(address);
    // An answer is not used up: it repeats until replaced.
    const std::uint8_t value = it == answers.end() ? 0xFF : it->second;
    events.push_back(TPortEvent::read(address, value));
    return value;
}

void TRecordingBus::wait(unsigned count)
{
    events.push_back(TPortEvent::pause(count));
    elapsedMs += count;
}
