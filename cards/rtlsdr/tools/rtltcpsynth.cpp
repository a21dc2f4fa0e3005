// rtltcp-synth: an rtl_tcp server of the synthetic band on 127.0.0.1, for the tests and for
// trying the network card without a stick.
//   rtltcp-synth [PORT [DROP_AFTER_SECONDS]]
// The stations come from FMTUNER_SIM_STATIONS (MHz, commas), their names from FMTUNER_SIM_RDS
// (MHZ=NAME, commas). The port it listens on is printed on standard output once it listens.

#include <cards/rtlsdr/rtltcpserver.h>

#include <radio/radiocard.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 1234;
    const double dropAfter = argc > 2 ? std::atof(argv[2]) : 0;
    if (port < 0 || port > 65535 || dropAfter < 0) {
        std::fputs("usage: rtltcp-synth [PORT [DROP_AFTER_SECONDS]]\n", stderr);
        return 2;
    }
    const char *stationsText = std::getenv("FMTUNER_SIM_STATIONS");
    std::string list =
        stationsText ? stationsText : "87.50,91.20,95.00,100.10,101.70,104.30,107.40";
    std::vector<std::uint32_t> kHz;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (const std::uint32_t f = parseFrequency(list.substr(start, end - start).c_str()))
            kHz.push_back(f);
        start = end + 1;
    }
    std::vector<TSynthStation> names;
    std::string bad;
    if (!parseSynthNames(std::getenv("FMTUNER_SIM_RDS"), names, bad)) {
        std::fprintf(stderr,
                     "rtltcp-synth: FMTUNER_SIM_RDS: \"%s\" is not "
                     "MHZ=NAME[;text=TEXT;pty=N;order=DIGITS;ct=HOURS]\n",
                     bad.c_str());
        return 2;
    }
    TRtlTcpServer server(TSyntheticBand::stationsFor(kHz, names), 40, true);
    const std::uint16_t bound = server.listen(std::uint16_t(port));
    if (bound == 0) {
        std::perror("rtltcp-synth: cannot listen");
        return 1;
    }
    std::printf("%u\n", bound);
    std::fflush(stdout);
    server.serve(std::uint64_t(dropAfter * 2 * 1024000));
    return 0;
}
