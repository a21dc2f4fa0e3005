// The program's words and exit statuses for what the library reports: a fault in the use of a
// collection, no terminal to take.

#include <app/libraryreports.h>
#include <tvision/theadless.h>
#include <tvision/tv.h>

#include <gtest/gtest.h>

// A fault of the program ends it with one line that says so, not silently.
TEST(Collection, IndexOutsideIsAFatalError)
{
    installLibraryReports();
    auto *c = new TNSCollection(5, 2);
    EXPECT_EXIT(c->at(0), testing::ExitedWithCode(211), "^fmtuner: .+\n$");
    EXPECT_EXIT(c->atInsert(-1, nullptr), testing::ExitedWithCode(211), "^fmtuner: .+\n$");
    TObject::destroy(c);
}

TEST(Collection, ZeroDeltaRefusesToOverrun)
{
    installLibraryReports();
    auto *c = new TNSCollection(1, 0);
    c->insert(newStr("a"));
    EXPECT_EXIT(c->insert(newStr("b")), testing::ExitedWithCode(208), "^fmtuner: .+\n$");
    TObject::destroy(c);
}

TEST(ProgramStart, WithoutAUsableTerminalTheProgramEndsWithStatusTwo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    installLibraryReports();
    EXPECT_EXIT(
        {
            THeadlessPlatform screen;
            screen.refuseStart = true;
            TScreen::setPlatform(&screen);
            TApplication app;
        },
        ::testing::ExitedWithCode(2), "");
}
