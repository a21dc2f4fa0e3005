// What the user is told at the end about the settings file, from what the settings layer
// reported: a line for each kind, the file's name quoted as the program quotes what it did not
// write itself, and the cause of a failed write in words.

#include <app/settingsmessages.h>

#include <base/codepage.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(SettingsReason, EachReportItsLine)
{
    const std::string longPath = "/home/" + std::string(70, 'x') + "/tuner.set";
    struct Case {
        TSaveReport report;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{TSaveFault::notWritten, ENOSPC, "/home/u/tuner.set"},
         "Настройки не сохранены в /home/u/tuner.set: нет места на диске."},
        {{TSaveFault::notWritten, EROFS, "/media/ro/tuner.set"},
         "Настройки не сохранены в /media/ro/tuner.set: файловая система только для чтения."},
        {{TSaveFault::notWritten, EXDEV, "tuner.set"},
         "Настройки не сохранены в tuner.set: ошибка записи (errno " + std::to_string(EXDEV) +
             ")."},
        // A name with control characters or beyond 60 bytes is shown as far as it is safe.
        {{TSaveFault::notWritten, EACCES, "/tmp/a\nb\x1b[2J"},
         "Настройки не сохранены в /tmp/a?b?[2J: нет прав на запись."},
        {{TSaveFault::notWritten, EIO, longPath},
         "Настройки не сохранены в " + longPath.substr(0, 60) + "...: ошибка ввода-вывода."},
        {{TSaveFault::notAFile, 0, "/dev/null"},
         "Настройки не сохранены: /dev/null - не обычный файл, а устройство, канал или каталог."},
        {{TSaveFault::noJournal, EROFS, "tuner.set"},
         "Настройки не сохранены в tuner.set: файл можно только переписать на месте, а его "
         "журналу негде лечь ни рядом с ним, ни в ~/.local/state/fmtuner (файловая система "
         "только для чтения)."},
        {{TSaveFault::foreignLink, 0, "/tmp/tuner.set"},
         "/tmp/tuner.set - символическая ссылка другого пользователя: по ней настройки не "
         "читаются и не пишутся."},
        {{TSaveFault::tooLarge, 0, "tuner.set"},
         "tuner.set больше 64 МБ - это не файл настроек: он не читается и не заменяется."},
        {TSaveFault::changesDropped, "Изменения не сохранены: автосохранение выключено."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cp866::toUtf8(settingsReason(c.report)), c.line)
            << int(c.report.kind()) << " " << c.report.error();
}
