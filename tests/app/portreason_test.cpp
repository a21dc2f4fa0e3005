// What the user is told when the port backend is not ready, from what the backend reported.

#include <app/portkind.h>

#include <gtest/gtest.h>

#include <cerrno>

// Runs a table of port reports through portReason and compares the wording: the errno picks the
// line for a refused access, unless the report carries a detail to show instead.
TEST(PortReason, EachReportItsLine)
{
    // The report is held by value, so a row can build it from nothing, from a bare fault or from a
    // braced fault, errno and detail.
    struct Case {
        TPortReport report;
        const char *line;
    };
    // EPERM and EACCES share the advice on rights, while EINVAL and ENOSYS must not give it, since
    // root would not help there.
    const Case cases[] = {
        {{}, ""},
        {{TPortFault::noPortAccess, EPERM},
         "Нет прав на доступ к портам ввода-вывода: нужен root или способность CAP_SYS_RAWIO "
         "(setcap cap_sys_rawio+ep fmtuner)."},
        {{TPortFault::noPortAccess, EACCES},
         "Нет прав на доступ к портам ввода-вывода: нужен root или способность CAP_SYS_RAWIO "
         "(setcap cap_sys_rawio+ep fmtuner)."},
        {{TPortFault::noPortAccess, EINVAL},
         "Доступа к портам ввода-вывода нет: эта система его не даёт."},
        {{TPortFault::noPortAccess, ENOSYS},
         "Доступа к портам ввода-вывода нет: эта система его не даёт."},
        {{TPortFault::noPortAccess, 0, "FMTUNER_SIM_PORTS=denied"},
         "Доступа к портам ввода-вывода нет: FMTUNER_SIM_PORTS=denied."},
        {{TPortFault::badSetting, 0, "FMTUNER_SIM_PORTS: \"x\" - можно только denied или ничего."},
         "FMTUNER_SIM_PORTS: \"x\" - можно только denied или ничего."},
        {TPortFault::privilegesKept, "Не удалось отказаться от повышенных прав; плата не тронута."},
    };
    // EXPECT_EQ lets the later rows run after a mismatch, so the kind and errno are printed to
    // tell which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(portReason(c.report), c.line) << int(c.report.kind()) << " " << c.report.error();
}
