// The report of what went wrong: empty is a success, and a failure keeps its kind, its errno
// and its detail.

#include <base/report.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace
{

enum class TFault { first, second };

} // namespace

TEST(Report, EmptyIsSuccessAndAFailureKeepsWhatItWasGiven)
{
    struct Case {
        TReport<TFault> report;
        bool failed;
        TFault kind;
        int error;
        const char *detail;
    };
    const Case cases[] = {
        {{}, false, TFault::first, 0, ""},
        // The first kind of a list is a failure like any other, not the empty report.
        {TFault::first, true, TFault::first, 0, ""},
        {{TFault::second, EACCES}, true, TFault::second, EACCES, ""},
        {{TFault::second, 0, "/dev/radio1"}, true, TFault::second, 0, "/dev/radio1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(bool(c.report), c.failed);
        EXPECT_EQ(c.report.ok(), !c.failed);
        EXPECT_EQ(c.report.kind(), c.kind);
        EXPECT_EQ(c.report.error(), c.error);
        EXPECT_EQ(c.report.detail(), c.detail);
        EXPECT_EQ(c.report == c.kind, c.failed) << "only a failure is of a kind";
    }
    EXPECT_FALSE(TReport<TFault>(TFault::first) == TReport<TFault>());
    EXPECT_FALSE(TReport<TFault>(TFault::first, EIO) == TReport<TFault>(TFault::first, EPERM));
}
