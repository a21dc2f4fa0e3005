#include <sound/wavoutput.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr std::uint32_t rate = 48000;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bytesPerSample = 2;
constexpr std::uint32_t headerBytes = 44;
/// The largest data chunk whose RIFF size still fits 32 bits; the file stops growing there.
constexpr std::uint32_t maxDataBytes = 0xFFFFFFFFu - headerBytes;

void put16(unsigned char *at, std::uint16_t v)
{
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void put32(unsigned char *at, std::uint32_t v)
{
    put16(at, std::uint16_t(v));
    put16(at + 2, std::uint16_t(v >> 16));
}

} // namespace

std::unique_ptr<TWavOutput> TWavOutput::create(const std::string &path)
{
    // Opened without waiting: a FIFO with no reader would hold the start up for good (and one
    // with a reader is refused below all the same, the header's lengths needing a seek).
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *file =
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<TWavOutput> out(new TWavOutput(file));
    out->writeHeader();
    if (out->broken)
        return nullptr;
    return out;
}

TWavOutput::~TWavOutput()
{
    std::fclose(file);
}

void TWavOutput::writeHeader()
{
    unsigned char h[headerBytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, channels);
    put32(h + 24, rate);
    put32(h + 28, rate * channels * bytesPerSample);
    put16(h + 32, channels * bytesPerSample);
    put16(h + 34, 8 * bytesPerSample);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, headerBytes, file) != headerBytes ||
        std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0)
        broken = true;
}

void TWavOutput::write(const std::int16_t *frames, std::size_t count)
{
    if (broken || count == 0)
        return;
    const std::size_t bytes = count * channels * bytesPerSample;
    if (bytes > maxDataBytes - dataBytes)
        return;
    // Little-endian samples, whatever the machine.
    std::unique_ptr<unsigned char[]> data(new unsigned char[bytes]);
    for (std::size_t n = 0; n < count * channels; ++n)
        put16(data.get() + 2 * n, std::uint16_t(frames[n]));
    if (std::fwrite(data.get(), 1, bytes, file) != bytes) {
        broken = true;
        return;
    }
    dataBytes += std::uint32_t(bytes);
    writeHeader();
}
