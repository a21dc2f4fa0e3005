// The entry point of fmtuner and fmtuner-sim: open the port backend, find the radio card, and
// say why when there is none to work with.

#include <cards/aimslab.h>
#include <cards/aztech.h>
#include <cards/portbackend.h>
#include <cards/radiocard.h>
#include <cards/rtrack2.h>
#include <cards/sf16fmi.h>
#include <core/tunerrun.h>

#include <tvision/codepage.h>
#include <tvision/tscreen.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace
{

constexpr int exitNoCard = 1;
constexpr int exitNoPortAccess = 1;
constexpr int exitBadPort = 1;
constexpr int exitBadSetting = 2;

/// Gives the screen back, then writes text (CP866) on standard error in the terminal's encoding.
void tellUser(const char *text)
{
    TScreen::suspend();
    std::fputs(cp866::toTerminal(text).c_str(), stderr);
    std::fflush(stderr);
}

const char *problemText(TBackendResult::Problem problem)
{
    switch (problem) {
    case TBackendResult::cardSyntax:
        return "нужно ключ@порт, например aimslab@30f"_cp866;
    case TBackendResult::unknownCard:
        return "такой платы нет (есть sf16fmi, rtrack_II, aimslab, aztech)"_cp866;
    case TBackendResult::badPort:
        return "порт должен быть шестнадцатеричным числом"_cp866;
    case TBackendResult::portOutsideWindow:
        return "порт вне окна портов 0x200-0x3FF"_cp866;
    case TBackendResult::portTaken:
        return "этот адрес уже занят другой платой"_cp866;
    case TBackendResult::badFrequency:
        return "нужна частота в МГц, например 101.70"_cp866;
    case TBackendResult::cannotOpen:
        return "файл не открывается для записи"_cp866;
    case TBackendResult::none:
        break;
    }
    return "значение не понято"_cp866;
}

/// Why the port backend could not be had, or 0 when it is ready.
int refuseBackend(const TBackendResult &backend)
{
    switch (backend.status) {
    case TBackendResult::ready:
        return 0;
    case TBackendResult::unsupported:
        tellUser("Доступа к портам ввода-вывода нет: эта система его не даёт.\n"_cp866);
        return exitNoPortAccess;
    case TBackendResult::noPrivilege:
        tellUser("Нет прав на доступ к портам ввода-вывода. Нужен root или\n"
                 "способность CAP_SYS_RAWIO: setcap cap_sys_rawio+ep fmtuner\n"_cp866);
        return exitNoPortAccess;
    case TBackendResult::privilegesKept:
        tellUser("Не удалось отказаться от повышенных прав; плата не тронута.\n"_cp866);
        return exitNoPortAccess;
    case TBackendResult::badConfiguration:
        break;
    }
    std::string text =
        backend.variable + ": \"" + backend.item + "\" - " + problemText(backend.problem) + ".\n";
    tellUser(text.c_str());
    return exitBadSetting;
}

} // namespace

int main()
{
    // Port access comes first: the hardware backend gives up its privileges right after, so the
    // locale below is looked up from the environment without them.
    const TBackendResult backend = openPortBackend();

    // The terminal's encoding for the messages and the screen; numbers keep the decimal point
    // with which tuner.set stores its frequencies, whatever the user's locale.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    if (int status = refuseBackend(backend))
        return status;

    // The drivers live as long as the program; this list keeps them reachable after detection
    // has unchained those that did not answer.
    static TRadioCard *const drivers[] = {new TSf16FmiCard, new TRTrack2Card, new TAimslabCard,
                                          new TAztechCard};
    for (TRadioCard *card : drivers)
        radio.append(card);

    if (radio.detect() != 0) {
        tellUser((std::string("\nВаша радиоплата мне, увы, не знакома.\n"_cp866) +
                  "Глубоко скорблю по этому поводу.\n"_cp866)
                     .c_str());
        return exitNoCard;
    }

    // Only a port from RADIO can lie outside the window (the probed ones never do): refuse it
    // before anything is written to the card.
    if (!radio.portsInWindow()) {
        // The port is named when it is one at all (a number beyond 16 bits is none).
        const std::int32_t port = radio.next->port;
        char number[16] = "";
        if (port >= 0 && port <= 0xFFFF)
            std::snprintf(number, sizeof number, " 0x%X", unsigned(port));
        tellUser((std::string("Порт платы"_cp866) + number +
                  " из RADIO лежит вне окна портов 0x200-0x3FF.\n"_cp866)
                     .c_str());
        return exitBadPort;
    }

    return runTuner();
}
