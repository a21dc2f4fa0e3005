/*
 * Builds the one-line CP866 explanations for RTL-SDR cards and for the sound of RTL-SDR and V4L2
 * receivers. Nothing is printed here: each function returns its line, and an empty string means
 * there is nothing to tell. Text that came from the user or the environment passes through
 * quotable before it enters a line. Both kinds of receiver share outputReason for faults of the
 * sound output, so these read the same whichever card was playing.
 */
#include <app/sdrmessages.h>

#include <cards/rtlsdr/tcpsource.h>

#include <app/exitstatus.h>
#include <base/codepage.h>

#include <cstdlib>

// The report is a parameter, not taken from the card, so that one wording serves both a failed
// detection and a loss during the run. The network flag matters only for lost and stalled, which
// can befall a stick or a server; the other problems have one wording each.
std::string sdrReason(const TRtlSdrCard &card, bool network, const TSourceReport &problem)
{
    if (problem.ok())
        return {};
    const std::string server = quotable(serverAddress(card.argument()));
    // The fragment brings its own leading space, so the sentences put none before it. Argument "1"
    // gives "RTL-SDR номер 1"; without an argument nothing is added and the sentence still reads
    // whole.
    const std::string stick =
        card.argument().empty() ? "" : " номер "_cp866 + quotable(card.argument());
    switch (problem.kind()) {
    // The remark that numbers start at 0 appears only when a number was given, for a user who
    // counted from 1.
    case TSourceProblem::noDevice:
        return "Приёмника RTL-SDR"_cp866 + stick +
               (card.argument().empty() ? "" : " (номера идут с 0)"_cp866) +
               " нет: вставьте его в разъём USB."_cp866;
    case TSourceProblem::busy:
        return "Приёмник RTL-SDR"_cp866 + stick +
               " занят: его держит драйвер DVB ядра или другая программа (sudo modprobe -r "
               "dvb_usb_rtl28xxu, а навсегда - строка blacklist dvb_usb_rtl28xxu в файле "
               "/etc/modprobe.d/rtl-sdr.conf)."_cp866;
    case TSourceProblem::noPermission:
        return "Нет прав на приёмник RTL-SDR"_cp866 + stick +
               ": нужно правило udev, отдающее его группе plugdev (его ставит пакет librtlsdr0), "
               "и вход в эту группу (usermod -aG plugdev ИМЯ и войти снова)."_cp866;
    case TSourceProblem::cannotOpen:
        return "Приёмник RTL-SDR"_cp866 + stick +
               " не открывается (ошибка USB): выньте его и вставьте снова."_cp866;
    case TSourceProblem::unreachable:
        return "Сервер rtl_tcp "_cp866 + server +
               " не отвечает: запустите там rtl_tcp -a АДРЕС или укажите другой: "
               "RADIO=\"rtltcp ХОСТ:ПОРТ\"."_cp866;
    case TSourceProblem::unknownHost:
        return "Имя сервера rtl_tcp в "_cp866 + server +
               " неизвестно: укажите его адрес, например RADIO=\"rtltcp 192.168.1.5:1234\"."_cp866;
    case TSourceProblem::notServer:
        return "По адресу "_cp866 + server +
               " отвечает не сервер rtl_tcp: проверьте порт (обычно 1234)."_cp866;
    case TSourceProblem::silentServer:
        return "Сервер rtl_tcp "_cp866 + server +
               " молчит: наверно, он занят другим клиентом (rtl_tcp служит одному сразу) или "
               "это не rtl_tcp."_cp866;
    case TSourceProblem::lost:
        return network ? "Связь с сервером rtl_tcp "_cp866 + server +
                             " прервалась во время работы, звук прекратился."_cp866
                       : "Приёмник RTL-SDR"_cp866 + stick +
                             " пропал во время работы, звук прекратился."_cp866;
    case TSourceProblem::stalled:
        return network ? "Сервер rtl_tcp "_cp866 + server +
                             " перестал присылать отсчёты (2 с ничего), звук прекратился."_cp866
                       : "Приёмник RTL-SDR"_cp866 + stick +
                             " перестал присылать отсчёты (2 с ничего), звук прекратился."_cp866;
    }
    // The switch has no default, so a compiler can warn when a new problem is added without words;
    // a value outside the enumeration ends here with an empty line.
    return {};
}

namespace
{

/// What became of the sound output FMTUNER_AUDIO names: one line, empty when it played.
std::string outputReason(bool missing, bool lost)
{
    const char *value = std::getenv("FMTUNER_AUDIO");
    // An empty variable counts as unset; both are reported as the device "default".
    const std::string name = value && *value ? value : "default";
    // rfind with position 0 tests for the prefix alone. "file:/tmp/a.wav" is a file and is shown
    // as "/tmp/a.wav", the five characters of "file:" cut off; "hw:1" is shown unchanged as an
    // ALSA device.
    const bool file = name.rfind("file:", 0) == 0;
    const std::string shown = quotable(file ? name.substr(5) : name);
    // Tested before lost, so an output that never opened is not also said to have broken off.
    if (missing)
        return file ? "Звука не было: файл \""_cp866 + shown + "\" не создаётся."_cp866
                    : "Звука не было: устройство ALSA \""_cp866 + shown +
                          "\" не открывается (в FMTUNER_AUDIO можно назвать другое или "
                          "file:ПУТЬ.wav)."_cp866;
    if (lost)
        return file ? "Звук прервался: в файл \""_cp866 + shown +
                          "\" больше не пишется (место на диске кончилось?)."_cp866
                    : "Звук прервался: устройство ALSA \""_cp866 + shown +
                          "\" пропало во время работы."_cp866;
    return {};
}

} // namespace

std::string soundReason(const TRtlSdrCard &card)
{
    return outputReason(card.soundMissing(), card.soundLost());
}

// The vanished receiver silences only the loss of the capture device; a lost output is still told,
// since it does not go with the receiver.
std::string v4l2SoundReason(const TV4l2Sound &sound, bool receiverVanished)
{
    const std::string shown = quotable(sound.captureName());
    switch (sound.problem()) {
    case TV4l2Sound::captureMissing:
        return "Звука не было: устройство записи ALSA \""_cp866 + shown +
               "\" не открывается (занято другой программой? в FMTUNER_V4L2_AUDIO можно "
               "назвать другое или off - тогда звук ваш)."_cp866;
    case TV4l2Sound::captureLost:
        // The receiver's own capture device goes with the receiver, which is said already.
        if (receiverVanished)
            return {};
        return "Звук прервался: устройство записи ALSA \""_cp866 + shown +
               "\" пропало во время работы."_cp866;
    case TV4l2Sound::outputMissing:
        // The fault lies with the output, so the line names what FMTUNER_AUDIO holds and not the
        // capture device quoted above.
        return outputReason(true, false);
    case TV4l2Sound::outputLost:
        return outputReason(false, true);
    case TV4l2Sound::none:
        break;
    }
    return {};
}
