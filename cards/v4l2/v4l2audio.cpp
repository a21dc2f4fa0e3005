#include <cards/v4l2/v4l2audio.h>

#include <sound/alsacapture.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{

namespace fs = std::filesystem;

/// N of a directory named cardN; -1 for any other name.
int cardNumber(const std::string &name)
{
    constexpr std::size_t prefix = 4;
    if (name.size() <= prefix || name.compare(0, prefix, "card") != 0 || name.size() > prefix + 4 ||
        name.find_first_not_of("0123456789", prefix) != std::string::npos)
        return -1;
    return std::atoi(name.c_str() + prefix);
}

/// The lowest card number below an interface's sound directory, -1 without one.
int lowestCard(const fs::path &interface)
{
    std::error_code error;
    int lowest = -1;
    for (fs::directory_iterator it(interface / "sound", error), end; !error && it != end;
         it.increment(error)) {
        const int number = cardNumber(it->path().filename().string());
        if (number >= 0 && (lowest < 0 || number < lowest))
            lowest = number;
    }
    return lowest;
}

} // namespace

int findCaptureCard(const std::string &sysfsRoot, const std::string &nodePath)
{
    std::error_code error;
    // The node may be reached through a link (/dev/v4l/by-id/...): its own name counts.
    fs::path node = fs::canonical(nodePath, error);
    if (error)
        node = nodePath;
    const std::string name = node.filename().string();
    if (name.empty() || name == "." || name == "..")
        return -1;
    const fs::path interface =
        fs::canonical(fs::path(sysfsRoot) / "class" / "video4linux" / name / "device", error);
    if (error)
        return -1;
    // A USB interface is named after its device, "1-1.4:1.0" for device "1-1.4"; anything
    // else (an ISA card, a PCI TV card) has its sound on a line out.
    const fs::path device = interface.parent_path();
    const std::string interfaceName = interface.filename().string();
    const std::string deviceName = device.filename().string();
    if (deviceName.empty() ||
        interfaceName.compare(0, deviceName.size() + 1, deviceName + ":") != 0)
        return -1;
    int lowest = -1;
    for (fs::directory_iterator it(device, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.compare(0, deviceName.size() + 1, deviceName + ":") != 0)
            continue;
        const int number = lowestCard(it->path());
        if (number >= 0 && (lowest < 0 || number < lowest))
            lowest = number;
    }
    return lowest;
}

TV4l2AudioChoice v4l2AudioFromEnvironment()
{
    TV4l2AudioChoice choice;
    const char *value = std::getenv("FMTUNER_V4L2_AUDIO");
    if (!value || !*value || std::strcmp(value, "auto") == 0)
        return choice;
    if (std::strcmp(value, "off") == 0) {
        choice.mode = TV4l2AudioChoice::off;
        return choice;
    }
    choice.mode = TV4l2AudioChoice::named;
    choice.name = value;
    return choice;
}

std::string TAlsaCaptureSystem::captureFor(const std::string &nodePath)
{
    const int card = findCaptureCard(sysfsRoot, nodePath);
    // plughw converts the sample format only; the rate and channels stay the device's own.
    return card < 0 ? std::string() : "plughw:" + std::to_string(card);
}

std::unique_ptr<TSoundCapture> TAlsaCaptureSystem::open(const std::string &name)
{
    return openAlsaCapture(name);
}
