// The port backend of build/fmtuner-sim: the simulated ISA bus with the cards, the stations and
// the trace that the environment asks for.

#include <app/simconfig.h>
#include <cards/port/portbackend.h>
#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>
#include <cards/v4l2/sim/v4l2sim.h>
#include <chrono>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace
{

/// The simulated stick and V4L2 receivers of the run, made when the ports are opened.
TSimStick *runStick = nullptr;
TSimV4l2Device *runReceiver = nullptr;

const char *setting(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

} // namespace

TPortReport openSimulatedPorts(const std::vector<TPortSpan> &ports)
{
    TPortReport result;
    std::vector<TSimCardSetup> cards;
    std::vector<TSimV4l2Setup> receivers;
    std::vector<std::uint32_t> stations;
    std::optional<TSimStickSetup> stick;
    std::vector<TSimStationName> names;
    const char *namesText = std::getenv("FMTUNER_SIM_RDS");
    if (!parseSimCards(setting("FMTUNER_SIM_CARDS", defaultSimCards), cards, result, &receivers,
                       &stick) ||
        !parseSimStations(setting("FMTUNER_SIM_STATIONS", defaultSimStations), stations, result) ||
        !parseSimNames(namesText ? namesText : "", names, result))
        return result;
    // FMTUNER_SIM_PORTS=denied: the ports are refused as to a user without the capability, so
    // that the run without port access can be tried; the other cards are there all the same.
    const std::string_view portAccess = setting("FMTUNER_SIM_PORTS", "");
    if (!portAccess.empty() && portAccess != "denied") {
        refuseSetting(result, "FMTUNER_SIM_PORTS", portAccess, "можно только denied или ничего");
        return result;
    }
    const bool portsDenied = portAccess == "denied" && !ports.empty();

    std::FILE *trace = nullptr;
    const char *tracePath = setting("FMTUNER_SIM_TRACE", "");
    if (*tracePath) {
        // Opened without waiting: a FIFO that no one reads would hold the start before the
        // terminal is even taken. Once open, the writes may wait for a slow reader.
        const int fd = open(tracePath, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            refuseSetting(result, "FMTUNER_SIM_TRACE", tracePath,
                          errno == ENXIO ? "это канал (FIFO), который никто не читает"
                                         : "файл не открывается для записи");
            return result;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        trace = fdopen(fd, "w");
        if (!trace) {
            close(fd);
            refuseSetting(result, "FMTUNER_SIM_TRACE", tracePath, "файл не открывается для записи");
            return result;
        }
    }
    // The bus serves the whole run; the trace file closes when the program ends.
    static TRealClock clock;
    static TSimBus bus(clock, trace);
    for (const TSimCardSetup &card : cards)
        bus.fit(makeCardModel(card.key, card.port));
    bus.setStations(stations);
    // The stick and the V4L2 receivers hear the same stations and write to the same trace.
    static TSimStick rtlsdr(clock, trace, stick, stations, namesText != nullptr, std::move(names));
    runStick = &rtlsdr;
    static TSimV4l2Device receiver(clock, trace);
    // The stations' clock time is the real one, as a broadcaster's is.
    receiver.setClockStart(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
    for (TSimV4l2Setup &setup : receivers)
        receiver.add(std::move(setup));
    receiver.setStations(std::move(stations));
    runReceiver = &receiver;
    // As on the hardware, only the ports the program was given can be reached; refused, none
    // (an access is a "bus" error line), while the waits still pass on the bus's clock.
    bus.openPorts(portsDenied ? std::vector<TPortSpan>{} : ports);
    installPortBus(&bus);
    if (portsDenied) {
        result = {TPortFault::noPortAccess, 0, "FMTUNER_SIM_PORTS=denied"};
    }
    return result;
}

TSimStick *simulatedStick() noexcept
{
    return runStick;
}

TSimV4l2Device *simulatedReceivers() noexcept
{
    return runReceiver;
}

TV4l2Device &simulatedV4l2Device() noexcept
{
    return runReceiver ? *runReceiver : systemV4l2Device();
}

TPortReport giveUpSimulatedPrivileges()
{
    return {}; // nothing is held here
}

TBackendHelp simulatedHelp()
{
    return {"fmtuner-sim",
            std::string(
                "Переменные окружения симуляции:\n"
                "  FMTUNER_SIM_CARDS  платы КЛЮЧ@ПОРТ через запятую (пусто - ни одной),\n"
                "                 v4l2[:ВАРИАНТ...]@/ПУТЬ и rtlsdr[:ВАРИАНТ] (man fmtuner-sim);\n"
                "                 без неё:\n"
                "    ") +
                defaultSimCards +
                "\n"
                "  FMTUNER_SIM_STATIONS  станции в эфире, МГц через запятую;\n"
                "                 без неё - " +
                defaultSimStations +
                "\n"
                "  FMTUNER_SIM_RDS  имена RDS станций, МГЦ=ИМЯ через запятую; после имени\n"
                "                 через ; - text=ТЕКСТ, pty=0-31, order=ЦИФРЫ (порядок групп:\n"
                "                 0 имя, 2 текст; без него 02021020231), ct=ЧАСЫ пояса или off\n"
                "                 (без неё каждая станция шлёт FM и свою частоту)\n"
                "  FMTUNER_SIM_PORTS  denied - в доступе к портам отказано\n"
                "  FMTUNER_SIM_TRACE  файл, куда пишется каждое обращение к порту и устройству\n"};
}
