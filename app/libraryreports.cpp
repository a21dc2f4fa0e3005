/*
 * Words the library's terminal and collection reports in CP866 and ties them to the program's exit
 * statuses. A refused terminal takes two reports: terminalRefused says why and returns, noTerminal
 * ends the program without a word. A collection fault is told and ends the program in one call.
 */
#include <app/libraryreports.h>

#include <app/exitstatus.h>
#include <base/codepage.h>
#include <tvision/libraryreports.h>

#include <cstdio>
#include <string>

namespace
{

class TProgramReports final : public TLibraryReports
{
public:
    /// The one line on standard error that says why there is no terminal to take.
    void terminalRefused(TTerminalRefusal why, std::string_view term) override
    {
        std::string line("Нет терминала: "_cp866);
        switch (why) {
        case TTerminalRefusal::notATerminal:
            line += "стандартный ввод или вывод не является терминалом"_cp866;
            break;
        case TTerminalRefusal::noTermVariable:
            line += "переменная TERM не задана"_cp866;
            break;
        case TTerminalRefusal::modesUnreadable:
            line += "не удаётся прочесть режим терминала"_cp866;
            break;
        case TTerminalRefusal::unknownType:
            line += "неизвестный тип терминала \""_cp866 + quotable(term) + "\"";
            break;
        case TTerminalRefusal::noCursorAddressing:
            line += "терминал \""_cp866 + quotable(term) + "\" не умеет ставить курсор"_cp866;
            break;
        case TTerminalRefusal::sizeTooLarge:
            line += "размер терминала слишком велик: \""_cp866 + quotable(term) +
                    "\", а можно не больше 32767 столбцов и строк"_cp866;
            break;
        }
        tellUser(line);
    }

    void noTerminal() override { exitProgram(exitNoTerminal); }

    void collectionFault(TCollectionFault fault) override
    {
        // exitTelling does not return, so an overflow never reaches the next statement; a fault of
        // another value is told as a bad index.
        if (fault == TCollectionFault::overflow)
            exitTelling(exitCollectionOverflow, "коллекция не может больше расти"_cp866);
        exitTelling(exitCollectionIndex, "внутренняя ошибка: индекс вне коллекции"_cp866);
    }
};

} // namespace

void installLibraryReports() noexcept
{
    // Static because the library is handed the object's address, which must stay valid after this
    // function returns.
    static TProgramReports reports;
    setLibraryReports(&reports);
}
