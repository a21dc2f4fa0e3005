/*
 * Turns a report about the settings file into one Russian sentence in CP866. settingsReason picks
 * the sentence by the report's kind and puts in the shortened file name, while errorText words the
 * errno value where the sentence gives a cause. runTuner prints the result and drops the second of
 * two equal texts, so the wording must depend on nothing but the report.
 */
#include "settingsmessages.h"

#include <base/codepage.h>
#include <base/ctext.h>

#include <cerrno>

namespace
{

std::string errorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "нет места на диске"_cp866;
    case EACCES:
    case EPERM:
        return "нет прав на запись"_cp866;
    case EROFS:
        return "файловая система только для чтения"_cp866;
    case ENAMETOOLONG:
        return "слишком длинный путь"_cp866;
    case EFBIG:
        return "файл больше, чем позволяет предел размера файлов (ulimit -f)"_cp866;
    case ELOOP:
        return "слишком много символических ссылок"_cp866;
    case ENOENT:
    case ENOTDIR:
        return "нет такого каталога"_cp866;
    case EIO:
        return "ошибка ввода-вывода"_cp866;
    case EBUSY:
        return "файл в это время пишет другой тюнер"_cp866;
    default:
        // An errno value without a phrase of its own still reaches the user as a number. The
        // closing parenthesis is ASCII, the same byte in CP866, so it needs no suffix.
        return "ошибка записи (errno "_cp866 + std::to_string(error) + ")";
    }
}

} // namespace

std::string settingsReason(const TSaveReport &report)
{
    if (report.ok())
        return {};
    // As long as the program's other messages quote a text from the user.
    constexpr std::size_t maxQuoted = 60;
    const std::string path = ctext::quotable(report.detail(), maxQuoted);
    switch (report.kind()) {
    case TSaveFault::foreignLink:
        // The suffix after the last of the adjacent literals covers the whole joined text, so both
        // halves are converted.
        return path + " - символическая ссылка другого пользователя: по ней настройки "
                      "не читаются и не пишутся."_cp866;
    case TSaveFault::tooLarge:
        return path + " больше 64 МБ - это не файл настроек: он не читается и не "
                      "заменяется."_cp866;
    case TSaveFault::notAFile:
        return "Настройки не сохранены: "_cp866 + path +
               " - не обычный файл, а устройство, канал или каталог."_cp866;
    case TSaveFault::noJournal:
        return "Настройки не сохранены в "_cp866 + path +
               ": файл можно только переписать на месте, а его журналу негде лечь ни "
               "рядом с ним, ни в ~/.local/state/fmtuner ("_cp866 +
               errorText(report.error()) + ").";
    case TSaveFault::notWritten:
        return "Настройки не сохранены в "_cp866 + path + ": " + errorText(report.error()) + ".";
    case TSaveFault::changesDropped:
        return "Изменения не сохранены: автосохранение выключено."_cp866;
    }
    // Reached only for a kind the switch does not name; runTuner takes the empty text as nothing
    // to say.
    return {};
}
