#include <app/portkind.h>

#include <app/backends.h>
#include <app/exitstatus.h>
#include <base/codepage.h>
#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>

#include <cerrno>
#include <cstdio>

namespace
{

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

} // namespace

std::string portReason(const TPortReport &report)
{
    if (report.ok())
        return {};
    switch (report.kind()) {
    case TPortFault::noPortAccess:
        if (report.error() == EPERM || report.error() == EACCES)
            return "Нет прав на доступ к портам ввода-вывода: нужен root или "
                   "способность CAP_SYS_RAWIO (setcap cap_sys_rawio+ep fmtuner).";
        return "Доступа к портам ввода-вывода нет: " +
               (report.detail().empty() ? std::string("эта система его не даёт")
                                        : report.detail()) +
               ".";
    case TPortFault::badSetting:
        return report.detail();
    case TPortFault::privilegesKept:
        return "Не удалось отказаться от повышенных прав; плата не тронута.";
    }
    return {};
}

bool TPortKind::readSettings(std::string &refusal)
{
    // RADIO is the one thing read before the privileges go: it names the ports to open.
    choice = radioPorts();
    if (!choice.refused)
        return true;
    refusal = "RADIO=\"" + quotable(choice.value) + "\": у платы "_cp866 +
              std::string(choice.named->key) + " порт может быть только "_cp866 +
              jumperPortsText(*choice.named) + ".";
    return false;
}

TBackendOutcome TPortKind::openBackend(bool nothingToOpen)
{
    backend = nothingToOpen ? backends.giveUpPrivileges() : backends.openPorts(choice.spans);
    TBackendOutcome outcome;
    if (backend.ok())
        return outcome;
    outcome.message = cp866::fromUtf8(portReason(backend));
    switch (backend.kind()) {
    case TPortFault::noPortAccess:
        // Without port access the port cards are not asked, and the other kinds may still
        // answer; only a RADIO that names a port card needs the ports.
        outcome.usable = false;
        if (choice.named)
            outcome.exitStatus = exitNoPortAccess;
        break;
    case TPortFault::privilegesKept:
        outcome.usable = false;
        outcome.exitStatus = exitNoPortAccess;
        break;
    case TPortFault::badSetting:
        outcome.usable = false;
        outcome.exitStatus = exitBadSetting;
        break;
    }
    return outcome;
}

void TPortKind::appendCards(TCardList &list, bool usable)
{
    // The drivers live as long as the program; this list keeps them reachable after detection
    // has unchained those that did not answer.
    static TRadioCard *const drivers[] = {new TSf16FmiCard, new TRTrack2Card, new TAimslabCard,
                                          new TAztechCard};
    if (usable)
        for (TRadioCard *card : drivers)
            list.append(card);
}

void TPortKind::explainFailure(std::vector<std::string> &lines, bool quiet) const
{
    if (quiet)
        lines.push_back(cp866::fromUtf8(portReason(backend)));
}

std::string TPortKind::usage() const
{
    std::string text;
    for (const TPortCardKind *kind : portCardKinds)
        text += "         " + std::string(kind->key) + " " + jumperPortsText(*kind) + "\n";
    return text;
}

std::vector<std::string> TPortKind::radioKeys() const
{
    std::vector<std::string> keys;
    for (const TPortCardKind *kind : portCardKinds)
        keys.emplace_back(kind->key);
    return keys;
}
