// The entry point of fmtuner and fmtuner-sim: read RADIO to know the ports, open the port
// backend for them, find the radio card (the port cards where the ports can be had, then a
// V4L2 radio receiver, then an RTL-SDR stick, or the rtl_tcp server RADIO names), and say why
// when there is none to work with.

#include <cards/aimslab.h>
#include <cards/aztech.h>
#include <cards/portbackend.h>
#include <cards/portcards.h>
#include <cards/radiocard.h>
#include <cards/rtrack2.h>
#include <cards/sf16fmi.h>
#include <cards/v4l2card.h>
#include <cards/v4l2device.h>
#include <core/sdrmessages.h>
#include <core/stickbackend.h>
#include <core/tunerrun.h>
#include <sdr/rtlsdrcard.h>
#include <sdr/tcpsource.h>
#include <sdr/usbstick.h>

#include <tvision/codepage.h>
#include <tvision/exitstatus.h>
#include <tvision/tscreen.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef FMTUNER_VERSION
#define FMTUNER_VERSION "unknown"
#endif

namespace
{

enum class TCommand { run, help, version };

/// The first of --help, -h and --version decides; every other argument is ignored.
TCommand readArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return TCommand::help;
        if (std::strcmp(argv[i], "--version") == 0)
            return TCommand::version;
    }
    return TCommand::run;
}

std::string hexPort(unsigned port)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%X", port);
    return text;
}

/// "0x384 или 0x284": the ports a card's jumpers can give it.
std::string jumperPortsText(const TPortCardKind &kind)
{
    return hexPort(kind.jumperPorts[0]) + " или "_cp866 + hexPort(kind.jumperPorts[1]);
}

/// Why the V4L2 receiver did not answer, or what became of it: one line (CP866).
std::string v4l2Reason(const TV4l2Card &card)
{
    const std::string path = quotable(card.path());
    switch (card.failure()) {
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
               std::to_string(card.errorNumber()) + ").";
    case TV4l2Card::vanished:
        return "Радиоустройство "_cp866 + path + " пропало во время работы."_cp866;
    case TV4l2Card::none:
    case TV4l2Card::notNamed:
    case TV4l2Card::badRadio:
        break;
    }
    return {};
}

/// The lines of the reasons that are not empty, each as a message.
std::string reasonLines(std::initializer_list<std::string> reasons)
{
    std::string text;
    for (const std::string &reason : reasons)
        if (!reason.empty())
            text += messageLine(reason);
    return text;
}

void printUsage()
{
    std::string text = "Использование: fmtuner [--help | --version]\n"
                       "FM-радиотюнер для плат SF16-FMI, RadioTrack II, AIMSlab RadioTrack и "
                       "Aztech,\nрадиоприёмников V4L2 и приёмников RTL-SDR (на USB или через "
                       "rtl_tcp).\n\n"
                       "Клавиши: Esc - выход (Alt-F3 тоже); Enter - правка предустановки;\n"
                       "Ins/Del - вставить/удалить строку; < и > - поиск станции вниз и вверх;\n"
                       "F9 - скан всего диапазона в предустановки; Tab - к следующему элементу.\n\n"
                       "Переменные окружения:\n"
                       "  RADIO  плата и её порт (без RADIO плата ищется сама):\n"_cp866;
    for (const TPortCardKind *kind : portCardKinds)
        text += "         " + std::string(kind->key) + " " + jumperPortsText(*kind) + "\n";
    text += "         v4l2 [/dev/radioN]  радиоприёмник V4L2 (без пути - /dev/radio0)\n"_cp866;
    text += "         rtlsdr [N]  приёмник RTL-SDR на USB (без номера - первый, 0)\n"
            "         rtltcp [ХОСТ:ПОРТ]  сервер rtl_tcp (без адреса - 127.0.0.1:1234;\n"
            "                 IPv6 в скобках: [::1]:1234)\n"
            "  FMTUNER_AUDIO  куда идёт звук RTL-SDR: устройство ALSA (без него - default)\n"
            "                 или file:ПУТЬ.wav - в файл WAV\n"
            "  FMTUNER_DEEMPHASIS  коррекция предыскажений RTL-SDR, мкс: 50 (без неё) или\n"
            "                 75 (Америка, Корея)\n"_cp866;
    text += "  SOUND  каталог файла настроек tuner.set (без SOUND - текущий каталог)\n"
            "В tuner.set хранятся установки и предустановки; по окончании работы он\n"
            "записывается, если включено автосохранение.\n"_cp866;
    std::fputs(cp866::toTerminal(text).c_str(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const TCommand command = readArguments(argc, argv);

    // RADIO is the one thing read before the privileges go: it names the ports to open.
    const TRadioPorts radioChoice = command == TCommand::run ? radioPorts() : TRadioPorts{};
    std::string devicePath;
    const int deviceChoice =
        command == TCommand::run ? TV4l2Card::pathFromEnvironment(devicePath) : 0;
    const bool deviceRefused = deviceChoice == -2;
    std::string sdrArgument;
    const int stickChoice =
        command == TCommand::run
            ? TRtlSdrCard::argumentFromEnvironment("rtlsdr", isStickArgument, sdrArgument)
            : 0;
    const int serverChoice =
        command == TCommand::run
            ? TRtlSdrCard::argumentFromEnvironment("rtltcp", isServerArgument, sdrArgument)
            : 0;
    double deemphasis;
    const bool deemphasisRefused =
        command == TCommand::run && !TRtlSdrCard::deemphasisFromEnvironment(deemphasis);
    const bool sdrRefused = stickChoice == -2 || serverChoice == -2 || deemphasisRefused;
    const TBackendResult backend =
        command == TCommand::run && !radioChoice.refused && !deviceRefused && !sdrRefused
            ? openPortBackend(radioChoice.spans)
            : giveUpPrivileges();

    // The terminal's encoding for the messages and the screen; numbers keep the decimal point
    // with which tuner.set stores its frequencies, whatever the user's locale.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    if (backend.status == TBackendResult::privilegesKept)
        exitTelling(exitNoPortAccess, cp866::fromUtf8(backend.message));
    if (command == TCommand::help) {
        printUsage();
        return exitOk;
    }
    if (command == TCommand::version) {
        std::puts("fmtuner " FMTUNER_VERSION);
        return exitOk;
    }
    if (radioChoice.refused)
        exitTelling(exitBadRadio, "RADIO=\"" + quotable(radioChoice.value) + "\": у платы "_cp866 +
                                      std::string(radioChoice.named->key) +
                                      " порт может быть только "_cp866 +
                                      jumperPortsText(*radioChoice.named) + ".");
    if (deviceRefused)
        exitTelling(exitBadRadio, "RADIO=\"" + quotable(radioChoice.value) +
                                      "\": после v4l2 может стоять только путь к устройству, "
                                      "например v4l2 /dev/radio1."_cp866);
    if (stickChoice == -2)
        exitTelling(exitBadRadio, "RADIO=\"" + quotable(radioChoice.value) +
                                      "\": после rtlsdr может стоять только номер приёмника, "
                                      "например rtlsdr 1."_cp866);
    if (serverChoice == -2)
        exitTelling(exitBadRadio, "RADIO=\"" + quotable(radioChoice.value) +
                                      "\": после rtltcp может стоять только адрес сервера "
                                      "ХОСТ:ПОРТ, например rtltcp 192.168.1.5:1234 или rtltcp "
                                      "[::1]:1234."_cp866);
    if (deemphasisRefused)
        exitTelling(exitBadRadio,
                    "FMTUNER_DEEMPHASIS=\"" + quotable(std::getenv("FMTUNER_DEEMPHASIS")) +
                        "\": может быть только 50 (Европа и большая часть мира) или 75 "
                        "(Америка, Корея)."_cp866);
    // Without port access the port cards are not asked, and a V4L2 receiver may still answer;
    // only a RADIO that names a port card needs the ports.
    const bool portsUsable = backend.status == TBackendResult::ready;
    switch (backend.status) {
    case TBackendResult::ready:
        break;
    case TBackendResult::noPortAccess:
        if (radioChoice.named)
            exitTelling(exitNoPortAccess, cp866::fromUtf8(backend.message));
        break;
    case TBackendResult::privilegesKept:
        exitTelling(exitNoPortAccess, cp866::fromUtf8(backend.message));
    case TBackendResult::badSetting:
        exitTelling(exitBadSetting, cp866::fromUtf8(backend.message));
    }

    // The drivers live as long as the program; this list keeps them reachable after detection
    // has unchained those that did not answer.
    static TRadioCard *const drivers[] = {new TSf16FmiCard, new TRTrack2Card, new TAimslabCard,
                                          new TAztechCard};
    if (portsUsable)
        for (TRadioCard *card : drivers)
            radio.append(card);
    // The V4L2 device is opened here, after the privileges are gone: with the user's own rights.
    static TV4l2Card *const receiver = new TV4l2Card(v4l2Device());
    radio.append(receiver);
    // Then a stick, tried unless RADIO names another card; an rtl_tcp server only when named.
    static TRtlSdrCard *const stick = new TRtlSdrCard("rtlsdr", openStick, isStickArgument, true);
    static TRtlSdrCard *const server =
        new TRtlSdrCard("rtltcp", openRtlTcp, isServerArgument, false);
    radio.append(stick);
    radio.append(server);
    // Reception runs on threads of the cards' own; they end before the program does, however
    // it ends.
    std::atexit([] {
        stick->stop();
        server->stop();
    });

    if (radio.detect() != 0) {
        if (!portsUsable)
            exitWriting(exitNoCard,
                        reasonLines({cp866::fromUtf8(backend.message), v4l2Reason(*receiver),
                                     sdrReason(*stick, false, stick->problem()),
                                     sdrReason(*server, true, server->problem())}));
        std::string text = "\nВаша радиоплата мне, увы, не знакома.\n"
                           "Глубоко скорблю по этому поводу.\n"_cp866;
        // A receiver that RADIO names and that is not there is worth its reason; so is a stick
        // that is plugged in but cannot be had.
        text += reasonLines({deviceChoice == 1 ? v4l2Reason(*receiver) : std::string(),
                             stickChoice == 1 || stick->problem() != TSourceProblem::noDevice
                                 ? sdrReason(*stick, false, stick->problem())
                                 : std::string(),
                             sdrReason(*server, true, server->problem())});
        exitWriting(exitNoCard, text);
    }

    const int status = runTuner();
    // What went wrong with the card while it ran is said once, on the terminal given back.
    stick->stop();
    server->stop();
    const std::string afterRun = reasonLines(
        {receiver->failure() == TV4l2Card::vanished ? v4l2Reason(*receiver) : std::string(),
         stick->lost() ? sdrReason(*stick, false, stick->lostProblem()) : std::string(),
         server->lost() ? sdrReason(*server, true, server->lostProblem()) : std::string(),
         soundReason(*stick), soundReason(*server)});
    if (!afterRun.empty()) {
        TScreen::suspend();
        std::fputs(cp866::toTerminal(afterRun).c_str(), stderr);
        std::fflush(stderr);
    }
    return status;
}
