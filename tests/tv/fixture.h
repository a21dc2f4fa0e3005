#pragma once
// A TApplication on the headless screen, for tests that drive views through the library.

#include <tvision/theadless.h>
#include <tvision/tv.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const TPoint &p, std::ostream *os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const TRect &r, std::ostream *os)
{
    *os << "(" << r.a.x << ", " << r.a.y << ")-(" << r.b.x << ", " << r.b.y << ")";
}

inline void PrintTo(const TRowDamage &d, std::ostream *os)
{
    *os << "[" << d.begin << ", " << d.end << ")";
}

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override { build({80, 25}); }
    void TearDown() override { tearDown(); }

    void build(TPoint size)
    {
        tearDown();
        screen = std::make_unique<THeadlessPlatform>(size);
        TScreen::setPlatform(screen.get());
        app = std::make_unique<TApplication>();
    }
    void tearDown()
    {
        app.reset();
        TScreen::setPlatform(nullptr);
        screen.reset();
    }

    /// The headless screen once what was drawn has been sent to it, as the event loop sends it
    /// before it waits; for tests that draw outside the loop.
    THeadlessPlatform &shown()
    {
        if (TProgram::application)
            TProgram::application->resetCursor();
        TScreen::flushScreen();
        return *screen;
    }

    std::unique_ptr<THeadlessPlatform> screen;
    std::unique_ptr<TApplication> app;
};

// A view that records what reaches it, for routing tests.
class Probe : public TView
{
public:
    Probe(const TRect &r, std::vector<std::string> *aLog, std::string aName, ushort opts = 0)
        : TView(r), log(aLog), name(std::move(aName))
    {
        options |= opts;
    }
    void handleEvent(TEvent &event) override
    {
        if (log) {
            std::string entry = name;
            if (owner && (event.what & focusedEvents)) {
                static const char *const phases[] = {"focused", "pre", "post"};
                entry += std::string(":") + phases[owner->phase];
            }
            log->push_back(entry);
        }
        if (clearKey && event.what == evKeyDown && event.keyDown.keyCode == clearKey)
            clearEvent(event);
        TView::handleEvent(event);
    }
    std::vector<std::string> *log;
    std::string name;
    ushort clearKey = 0;
};
