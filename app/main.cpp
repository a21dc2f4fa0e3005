// The entry point of fmtuner and fmtuner-sim: read what RADIO and the other variables ask of each
// kind of card, open the kinds' backends (the ports RADIO needs, before the privileges go), find
// the radio card, asking the kinds in their order (app/cardkinds.cpp), and say why when there is
// none to work with.

#include <app/backends.h>
#include <app/cardkinds.h>
#include <app/tunerrun.h>
#include <radio/radiocard.h>

#include <app/exitstatus.h>
#include <app/libraryreports.h>
#include <base/codepage.h>
#include <tvision/tscreen.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

/// The lines of the reasons that are not empty, each as a message.
std::string reasonLines(const std::vector<std::string> &reasons)
{
    std::string text;
    for (const std::string &reason : reasons)
        if (!reason.empty())
            text += messageLine(reason);
    return text;
}

/// The keys RADIO may name, and where to read more: the line after the apology (CP866).
std::string radioChoiceHint()
{
    std::vector<std::string> keys;
    for (const TCardKind *kind : cardKinds())
        for (std::string &key : kind->radioKeys())
            keys.push_back(std::move(key));
    std::string text = "плату выбирает RADIO: "_cp866;
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? "" : i + 1 == keys.size() ? " или "_cp866 : std::string(", ")) + keys[i];
    return text + " (подробнее: fmtuner --help)."_cp866;
}

void printUsage()
{
    const TBackendHelp backend = programBackends().help();
    std::string text = "Использование: "_cp866 + std::string(backend.program) +
                       " [--help | --version]\n" +
                       "FM-радиотюнер для плат SF16-FMI, RadioTrack II, AIMSlab RadioTrack и "
                       "Aztech,\nрадиоприёмников V4L2 и приёмников RTL-SDR (на USB или через "
                       "rtl_tcp).\n\n"
                       "Клавиши: Esc - выход (Alt-F3 тоже); Enter - правка предустановки;\n"
                       "Ins/Del - вставить/удалить строку; < и > - поиск станции вниз и вверх;\n"
                       "F9 - скан всего диапазона в предустановки; Tab - к следующему элементу;\n"
                       "F1 - справка.\n\n"
                       "Переменные окружения:\n"
                       "  RADIO  плата и её порт (без RADIO плата ищется сама):\n"_cp866;
    for (const TCardKind *kind : cardKinds())
        text += kind->usage();
    text += "  SOUND  каталог файла настроек tuner.set (без SOUND - текущий каталог)\n"
            "В tuner.set хранятся установки и предустановки; по окончании работы он\n"
            "записывается, если включено автосохранение.\n"_cp866;
    if (!backend.variables.empty())
        text += "\n" + cp866::fromUtf8(backend.variables);
    std::fputs(cp866::toTerminal(text).c_str(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    installLibraryReports();
    const TCommand command = readArguments(argc, argv);

    // What RADIO and the kinds' own variables ask for is read before the privileges go: it
    // names the ports to open. The first refusal, in the order of the kinds, is said below.
    std::string refusal;
    bool refused = false;
    if (command == TCommand::run)
        for (TCardKind *kind : cardKinds())
            if (!kind->readSettings(refusal)) {
                refused = true;
                break;
            }
    std::vector<TBackendOutcome> backends;
    for (TCardKind *kind : cardKinds())
        backends.push_back(kind->openBackend(command != TCommand::run || refused));

    // The terminal's encoding for the messages and the screen; numbers keep the decimal point
    // with which tuner.set stores its frequencies, whatever the user's locale.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    for (const TBackendOutcome &backend : backends)
        if (backend.exitStatus != 0)
            exitTelling(backend.exitStatus, backend.message);
    if (command == TCommand::help) {
        printUsage();
        return exitOk;
    }
    if (command == TCommand::version) {
        std::puts("fmtuner " FMTUNER_VERSION);
        return exitOk;
    }
    if (refused)
        exitTelling(exitBadRadio, refusal);

    // A kind whose backend cannot be used makes no cards, and the others may still answer;
    // then every kind's reason is said, without the apology.
    bool allUsable = true;
    for (std::size_t i = 0; i < backends.size(); ++i) {
        cardKinds()[i]->appendCards(radio, backends[i].usable);
        allUsable = allUsable && backends[i].usable;
    }

    if (radio.detect() != 0) {
        std::vector<std::string> reasons;
        for (const TCardKind *kind : cardKinds())
            kind->explainFailure(reasons, !allUsable);
        if (!allUsable)
            exitWriting(exitNoCard, reasonLines(reasons));
        const std::string text = "\nВаша радиоплата мне, увы, не знакома.\n"
                                 "Глубоко скорблю по этому поводу.\n"_cp866;
        exitWriting(exitNoCard, text + messageLine(radioChoiceHint()) + reasonLines(reasons));
    }

    for (TCardKind *kind : cardKinds())
        kind->startRun();
    const int status = runTuner();
    // What went wrong with the card while it ran is said once, on the terminal given back.
    radio.stop();
    for (TCardKind *kind : cardKinds())
        kind->endRun();
    std::vector<std::string> afterRunReasons;
    for (const TCardKind *kind : cardKinds())
        kind->explainAfterRun(afterRunReasons);
    const std::string afterRun = reasonLines(afterRunReasons);
    if (!afterRun.empty()) {
        TScreen::suspend();
        std::fputs(cp866::toTerminal(afterRun).c_str(), stderr);
        std::fflush(stderr);
    }
    return status;
}
