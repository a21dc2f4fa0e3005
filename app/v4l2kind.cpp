#include <app/v4l2kind.h>

#include <app/backends.h>
#include <app/cardkinds.h>
#include <app/exitstatus.h>
#include <app/sdrmessages.h>
#include <base/codepage.h>

#include <cstdlib>

namespace
{

/// Why the V4L2 receiver did not answer, or what became of it: one line (CP866).
std::string v4l2Reason(const TV4l2Card::Report &report)
{
    if (report.ok())
        return {};
    const std::string path = quotable(report.detail());
    switch (report.kind()) {
    case TV4l2Card::missing:
        return "Радиоустройства V4L2 "_cp866 + path + " нет."_cp866;
    case TV4l2Card::noPermission:
        return "Нет прав на "_cp866 + path +
               ": нужно войти в группу video (usermod -aG video ИМЯ и войти снова)."_cp866;
    case TV4l2Card::busy:
        return "Радиоустройство "_cp866 + path + " занято другой программой."_cp866;
    case TV4l2Card::notRadio:
        return path + " - не радиоприёмник V4L2."_cp866;
    case TV4l2Card::noFmBand:
        return "Радиоприёмник "_cp866 + path + " не принимает диапазон 87-108 МГц."_cp866;
    case TV4l2Card::cannotOpen:
        return "Радиоустройство "_cp866 + path + " не открывается (errno "_cp866 +
               std::to_string(report.error()) + ").";
    case TV4l2Card::vanished:
        return "Радиоустройство "_cp866 + path + " пропало во время работы."_cp866;
    case TV4l2Card::notNamed:
    case TV4l2Card::badRadio:
        break;
    }
    return {};
}

} // namespace

bool TV4l2Kind::readSettings(std::string &refusal)
{
    std::string path;
    choice = TV4l2Card::pathFromEnvironment(path);
    if (choice != radioRefused)
        return true;
    refusal = "RADIO=\"" + quotedRadio() +
              "\": после v4l2 может стоять только путь к устройству, "
              "например v4l2 /dev/radio1."_cp866;
    return false;
}

void TV4l2Kind::appendCards(TCardList &list, bool)
{
    // The V4L2 device is opened here, after the privileges are gone: with the user's own rights.
    receiver = new TV4l2Card(backends.v4l2Device());
    list.append(receiver);
}

void TV4l2Kind::explainFailure(std::vector<std::string> &lines, bool quiet) const
{
    // A receiver that RADIO names and that is not there is worth its reason; so is one that is
    // there but cannot be had.
    if (quiet || choice == radioNamed || receiver->failure() != TV4l2Card::missing)
        lines.push_back(v4l2Reason(receiver->failure()));
}

void TV4l2Kind::startRun()
{
    // A receiver without a line out is heard through the tuner: its capture device is played
    // through the sound output, as the SDR's sound is.
    if (!receiver->opened())
        return;
    sound = TV4l2Sound::start(backends.captureSystem(), receiver->path(),
                              v4l2AudioFromEnvironment(), [] {
                                  const char *audio = std::getenv("FMTUNER_AUDIO");
                                  return openSoundOutput(audio ? audio : "");
                              });
    receiver->useSound(sound.get());
}

void TV4l2Kind::endRun()
{
    if (sound)
        sound->stop();
}

void TV4l2Kind::explainAfterRun(std::vector<std::string> &lines) const
{
    const bool vanished = receiver->failure() == TV4l2Card::vanished;
    if (vanished)
        lines.push_back(v4l2Reason(receiver->failure()));
    if (receiver->failing())
        lines.push_back("Радиоустройство "_cp866 + quotable(receiver->path()) +
                        " перестало отвечать: ошибка ввода-вывода (EIO)."_cp866);
    if (sound)
        lines.push_back(v4l2SoundReason(*sound, vanished));
}

std::string TV4l2Kind::usage() const
{
    return "         v4l2 [/dev/radioN]  радиоприёмник V4L2 (без пути - /dev/radio0)\n"_cp866;
}

std::vector<std::string> TV4l2Kind::radioKeys() const
{
    return {TV4l2Card::key};
}
