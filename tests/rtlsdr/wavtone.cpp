// wavtone: whether a WAV file the tuner wrote ends in a station's two test tones, the left one
// on the left channel and the right one on the right, each clean and kept apart from the other.
//   wavtone FILE LEFT_HZ RIGHT_HZ
// Looks at one second of sound, a quarter of a second before the file's end (the end of a run
// may cut a block short). Prints one line per channel; exit status 0 when both hold their tone,
// 1 when not, 2 when the file is no 48 kHz 16-bit stereo WAV file or holds too little.

#include "signal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr unsigned rate = 48000;
constexpr std::size_t windowFrames = rate;
constexpr std::size_t tailFrames = rate / 4;
/// A tone this far below full scale is no tone.
constexpr double quietestDbfs = -40;
constexpr double cleanestSinadDb = 30;
constexpr double separationDb = 25;

std::uint32_t le32(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

/// The samples of the data chunk; false when the file is not the tuner's kind of WAV file.
bool readWav(const char *path, std::vector<std::int16_t> &sound)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const unsigned char *chunk = bytes.data() + at;
        const std::size_t size = le32(chunk + 4);
        const std::size_t body = std::min(size, bytes.size() - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body >= 16)
            format = le16(chunk + 8) == 1 && le16(chunk + 10) == 2 && le32(chunk + 12) == rate &&
                     le16(chunk + 22) == 16;
        if (std::memcmp(chunk, "data", 4) == 0 && format) {
            sound.resize(body / 2);
            for (std::size_t i = 0; i < sound.size(); ++i)
                sound[i] = std::int16_t(le16(chunk + 8 + 2 * i));
            return true;
        }
        at += 8 + size + size % 2;
    }
    return false;
}

double db(double ratio)
{
    return 20 * std::log10(std::max(ratio, 1e-12));
}

/// Prints what one channel holds; true when its tone is there, clean and apart from the other.
bool check(const char *name, const std::vector<double> &x, double own, double other)
{
    const double level = std::abs(sdrtest::amplitudeAt(x, own));
    const double crosstalk = std::abs(sdrtest::amplitudeAt(x, other));
    const double levelDbfs = db(level / 32768);
    const double sinad = sdrtest::sinadDb(x, {own, other});
    const double apart = db(level / std::max(crosstalk, 1e-9));
    std::printf("%s: %.0f Hz at %.1f dBFS, SINAD %.1f dB, %.0f Hz %.1f dB below\n", name, own,
                levelDbfs, sinad, other, apart);
    return levelDbfs >= quietestDbfs && sinad >= cleanestSinadDb && apart >= separationDb;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: wavtone FILE LEFT_HZ RIGHT_HZ\n", stderr);
        return 2;
    }
    std::vector<std::int16_t> sound;
    if (!readWav(argv[1], sound)) {
        std::fprintf(stderr, "wavtone: %s is no 48 kHz 16-bit stereo WAV file\n", argv[1]);
        return 2;
    }
    const std::size_t frames = sound.size() / 2;
    if (frames < windowFrames + tailFrames) {
        std::fprintf(stderr, "wavtone: %s holds only %zu frames\n", argv[1], frames);
        return 2;
    }
    const std::size_t first = frames - windowFrames - tailFrames;
    std::vector<std::int16_t> window(sound.begin() + std::ptrdiff_t(2 * first),
                                     sound.begin() + std::ptrdiff_t(2 * (first + windowFrames)));
    const double left = std::atof(argv[2]), right = std::atof(argv[3]);
    const bool leftOk = check("left", sdrtest::channel(window, 0), left, right);
    const bool rightOk = check("right", sdrtest::channel(window, 1), right, left);
    return leftOk && rightOk ? 0 : 1;
}
