/*
 * Checks the RTL-SDR settings of the environment, makes one card for a USB stick and one for an
 * rtl_tcp server, and words what became of them. The calls have an order: readSettings fills the
 * tuning and the stick's choice, appendCards creates the cards from them, and both explain methods
 * then dereference the card pointers without a null check. The explain methods may add empty
 * lines, which the program's entry point drops when it joins the reasons.
 */
#include <app/rtlsdrkind.h>

#include <app/backends.h>
#include <app/cardkinds.h>
#include <app/exitstatus.h>
#include <app/sdrmessages.h>
#include <base/codepage.h>
#include <cards/rtlsdr/sticktuning.h>
#include <cards/rtlsdr/tcpsource.h>
#include <cards/rtlsdr/usbstick.h>

#include <cstdlib>

bool TRtlSdrKind::readSettings(std::string &refusal)
{
    std::string argument;
    // Kept in a member because explainFailure later asks whether RADIO named the stick. The
    // server's result below needs no such member, since its reason is always requested.
    stickChoice = TRtlSdrCard::argumentFromEnvironment("rtlsdr", isStickArgument, argument);
    if (stickChoice == radioRefused) {
        refusal = "RADIO=\"" + quotedRadio() +
                  "\": после rtlsdr может стоять только номер приёмника, "
                  "например rtlsdr 1."_cp866;
        return false;
    }
    if (TRtlSdrCard::argumentFromEnvironment("rtltcp", isServerArgument, argument) ==
        radioRefused) {
        refusal = "RADIO=\"" + quotedRadio() +
                  "\": после rtltcp может стоять только адрес сервера "
                  "ХОСТ:ПОРТ, например rtltcp 192.168.1.5:1234 или rtltcp "
                  "[::1]:1234."_cp866;
        return false;
    }
    // Read here only to refuse a bad value early; unlike gain and ppm, the number is not carried
    // to the cards through tuning.
    double deemphasis;
    if (!TRtlSdrCard::deemphasisFromEnvironment(deemphasis)) {
        // quotable takes a string_view, which must not be built from a null pointer, so this
        // relies on a refusal happening only when the variable is set. The gain and ppm messages
        // below rest on the same condition.
        refusal = "FMTUNER_DEEMPHASIS=\"" + quotable(std::getenv("FMTUNER_DEEMPHASIS")) +
                  "\": может быть только 50 (Европа и большая часть мира) или 75 "
                  "(Америка, Корея)."_cp866;
        return false;
    }
    if (!gainFromEnvironment(tuning)) {
        refusal = "FMTUNER_SDR_GAIN=\"" + quotable(std::getenv("FMTUNER_SDR_GAIN")) +
                  "\": может быть только auto (своя регулировка тюнера) или "
                  "усиление в дБ, например 29.7."_cp866;
        return false;
    }
    if (!ppmFromEnvironment(tuning)) {
        refusal = "FMTUNER_SDR_PPM=\"" + quotable(std::getenv("FMTUNER_SDR_PPM")) +
                  "\": может быть только целым числом от -200 до 200 "
                  "(погрешность частоты приёмника в миллионных долях)."_cp866;
        return false;
    }
    return true;
}

// The flag for a usable backend goes unread: openBackend of this kind opens nothing and returns a
// default outcome.
void TRtlSdrKind::appendCards(TCardList &list, bool)
{
    // A stick, tried unless RADIO names another card; an rtl_tcp server only when named.
    stick = new TRtlSdrCard("rtlsdr", backends.openStick, isStickArgument, true);
    server = new TRtlSdrCard("rtltcp", openRtlTcp, isServerArgument, false);
    // Both cards get the same gain and frequency correction, and get it before they join the list
    // on which detection runs.
    stick->useTuning(tuning);
    server->useTuning(tuning);
    list.append(stick);
    list.append(server);
}

void TRtlSdrKind::explainFailure(std::vector<std::string> &lines, bool quiet) const
{
    // A stick that RADIO names, or one that is plugged in but cannot be had, is worth its
    // reason; so is a server RADIO names.
    if (quiet || stickChoice == radioNamed || stick->problem() != TSourceProblem::noDevice)
        lines.push_back(sdrReason(*stick, false, stick->problem()));
    // Added without a condition, because sdrReason returns an empty string for a report without a
    // problem. With RADIO unset, no stick plugged in and quiet false, the stick's line above is
    // left out.
    lines.push_back(sdrReason(*server, true, server->problem()));
}

void TRtlSdrKind::explainAfterRun(std::vector<std::string> &lines) const
{
    // Uses lostProblem, not the problem that explainFailure words: here the card had been working
    // and then failed.
    if (stick->lost())
        lines.push_back(sdrReason(*stick, false, stick->lostProblem()));
    if (server->lost())
        lines.push_back(sdrReason(*server, true, server->lostProblem()));
    lines.push_back(soundReason(*stick));
    lines.push_back(soundReason(*server));
}

std::string TRtlSdrKind::usage() const
{
    return "         rtlsdr [N]  приёмник RTL-SDR на USB (без номера - первый, 0)\n"
           "         rtltcp [ХОСТ:ПОРТ]  сервер rtl_tcp (без адреса - 127.0.0.1:1234;\n"
           "                 IPv6 в скобках: [::1]:1234)\n"
           "  FMTUNER_AUDIO  куда идёт звук RTL-SDR и USB-приёмника V4L2: устройство ALSA\n"
           "                 (без него - default) или file:ПУТЬ.wav - в файл WAV\n"
           "  FMTUNER_V4L2_AUDIO  звук USB-приёмника V4L2: auto (без него - его устройство\n"
           "                 записи ALSA), off - звук ваш, или имя устройства записи ALSA\n"
           "  FMTUNER_DEEMPHASIS  коррекция предыскажений RTL-SDR, мкс: 50 (без неё) или\n"
           "                 75 (Америка, Корея)\n"
           "  FMTUNER_SDR_GAIN  усиление RTL-SDR: auto (без него - своя регулировка\n"
           "                 тюнера) или в дБ, например 29.7 (берётся ближайшее у тюнера)\n"
           "  FMTUNER_SDR_PPM  погрешность частоты RTL-SDR в миллионных долях, от -200\n"
           "                 до 200 (без неё - 0)\n"_cp866;
}

std::vector<std::string> TRtlSdrKind::radioKeys() const
{
    // These keys must match the ones readSettings parses and the cards are constructed with; the
    // hint after a failed detection offers them to the user.
    return {"rtlsdr", "rtltcp"};
}
