#pragma once
// The tuner's views on the headless terminal, with an AIMSlab RadioTrack card on a simulated
// bus whose waits pass on a virtual clock, and the settings globals filled from a table.

#include "../port/virtualclock.h"

#include <cards/port/aimslab.h>
#include <cards/port/sim/cardmodel.h>
#include <cards/port/sim/simbus.h>
#include <radio/ports.h>
#include <radio/radiocard.h>
#include <settings/settings.h>
#include <ui/cardlabel.h>
#include <ui/helpwindow.h>
#include <ui/hintrow.h>
#include <ui/indicator.h>
#include <ui/presetlist.h>
#include <ui/tunerapp.h>
#include <ui/tunerdialog.h>

#include <tvision/theadless.h>
#include <tvision/tv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The test program's card: detected once, through RADIO, as the program detects it.
inline TAimslabCard &testCard()
{
    static TAimslabCard card;
    static bool detected = [] {
        setenv("RADIO", "aimslab", 1);
        radio.append(&card);
        const bool found = radio.detect() == 0;
        unsetenv("RADIO");
        return found;
    }();
    EXPECT_TRUE(detected);
    return card;
}

using Presets = std::vector<std::pair<std::string, std::string>>; ///< frequency text, name (UTF-8)

inline std::vector<std::string> texts(TNSCollection *c)
{
    std::vector<std::string> out;
    for (ccIndex i = 0; i < c->getCount(); ++i) {
        auto *s = static_cast<const char *>(c->at(i));
        out.push_back(s ? cp866::toUtf8(s) : "<null>");
    }
    return out;
}

/// One state of the simulated card as its trace tells it: what the driver told the card.
struct CardState {
    std::uint32_t kHz;
    bool sound;
    friend bool operator==(const CardState &, const CardState &) = default;
    friend std::ostream &operator<<(std::ostream &os, const CardState &s)
    {
        return os << s.kHz << (s.sound ? " on" : " off");
    }
};

/// The headless terminal, telling the test of each screen it receives (the whole screen as
/// sent).
class TWatchedScreen final : public THeadlessPlatform
{
public:
    using THeadlessPlatform::THeadlessPlatform;
    std::function<void(const ushort *cells, TPoint size)> onFlush;
    void flush(const TScreenFrame &frame) override
    {
        THeadlessPlatform::flush(frame);
        sentCursor = frame.cursor;
        sentCursorVisible = frame.cursorVisible;
        if (onFlush)
            onFlush(frame.cells, frame.size);
    }
    /// The cursor of the last screen sent, as the terminal shows it until the next one (the
    /// same as cursorPos() and cursorVisible(), which read what was sent).
    TPoint sentCursor = {0, 0};
    bool sentCursorVisible = false;
};

class TunerTest : public ::testing::Test
{
public:
    explicit TunerTest(TPoint screenSize = {80, 25}) : screen(screenSize) {}

    void SetUp() override
    {
        previousBus = installPortBus(nullptr);
        newCard();
        seekPending = 0;
        settings = {optSilentSeek, 0, 0};
        setPresets({});
        TScreen::setPlatform(&screen);
        app = std::make_unique<TTunerApp>();
    }

    void TearDown() override
    {
        app.reset();
        TScreen::setPlatform(nullptr);
        freeSettings();
        installPortBus(previousBus);
        bus.reset();
        std::fclose(trace);
    }

    /// The preset collections as loadSettings leaves them: the presets, then the empty entry.
    void setPresets(const Presets &presets)
    {
        freeSettings();
        presetFreqs = new TNSCollection(5, 2);
        presetNames = new TNSCollection(5, 2);
        for (const auto &[freq, name] : presets) {
            presetFreqs->insert(newStr(cp866::fromUtf8(freq).c_str()));
            presetNames->insert(newStr(cp866::fromUtf8(name).c_str()));
        }
        presetFreqs->insert(newStr(""));
        presetNames->insert(newStr(""));
    }

    /// runTunerDialog over the scripted input. Each time the script runs dry the next stage
    /// runs with the dialog at hand; it may look and push more input. When no stage is left,
    /// the terminal's terminate request ends the dialog (and dryRuns counts it).
    void run(std::vector<std::function<void(TTunerDialog &)>> stages = {})
    {
        std::size_t next = 0;
        dryRuns = 0;
        screen.onEmpty = [&](THeadlessPlatform &) {
            if (next < stages.size())
                stages[next++](dialog());
            else
                ++dryRuns;
        };
        app->runTunerDialog();
        screen.onEmpty = nullptr;
        EXPECT_EQ(next, stages.size()) << "the dialog ended before every stage ran";
    }

    /// A card as at power-on (untuned, sound off) on a new bus with the default stations.
    void newCard()
    {
        TAimslabCard &card = testCard();
        card.curFreq = 0;
        card.muted = 1;
        if (trace)
            std::fclose(trace);
        trace = std::tmpfile();
        bus = std::make_unique<TSimBus>(clock, trace);
        bus->fit(makeCardModel("aimslab", 0x30F));
        bus->setStations({87500, 91200, 95000, 100100, 101700, 104300, 107400});
        installPortBus(bus.get());
    }

    /// A new application and a new card, as for another run of the program (the library keeps
    /// a terminate request for the rest of the application's life).
    void restart()
    {
        app.reset();
        newCard();
        app = std::make_unique<TTunerApp>();
    }

    /// The dialog's button with this title (UTF-8, with its ~ marks).
    static TButton *button(TTunerDialog &d, const char *title)
    {
        TView *v = d.last;
        do {
            v = v->next;
            if (auto *b = dynamic_cast<TButton *>(v); b && cp866::toUtf8(b->title) == title)
                return b;
        } while (v != d.last);
        ADD_FAILURE() << "no button " << title;
        return nullptr;
    }

    /// The dialog being run (the desktop's current view while it runs, or behind a window it
    /// opened, the help or the scan).
    TTunerDialog &dialog()
    {
        auto *d = dynamic_cast<TTunerDialog *>(TProgram::deskTop->current);
        for (TView *v = TProgram::deskTop->last; !d && v;) {
            d = dynamic_cast<TTunerDialog *>(v);
            v = v->next == TProgram::deskTop->last ? nullptr : v->next;
        }
        EXPECT_NE(d, nullptr);
        return *d;
    }

    /// Every state the card was put in, in order, as the simulated card decoded it.
    std::vector<CardState> cardStates() const
    {
        std::vector<CardState> out;
        for (const std::string &l : traceLines()) {
            unsigned long long t;
            unsigned kHz;
            char sound[4] = "";
            if (std::sscanf(l.c_str(), "%llu card aimslab freq %u sound %3s", &t, &kHz, sound) == 3)
                out.push_back({kHz, std::string(sound) == "on"});
        }
        return out;
    }

    /// What the card was told and asked from trace line first on, in short: "100050 off" for
    /// each new state of the card (kHz, sound), "test" for each station test (a read of it).
    std::vector<std::string> cardTalk(std::size_t first = 0) const
    {
        std::vector<std::string> out;
        const std::vector<std::string> lines = traceLines();
        for (std::size_t i = first; i < lines.size(); ++i) {
            unsigned long long t;
            unsigned kHz, port, value;
            char sound[4] = "";
            if (std::sscanf(lines[i].c_str(), "%llu card aimslab freq %u sound %3s", &t, &kHz,
                            sound) == 3)
                out.push_back(std::to_string(kHz) + " " + sound);
            else if (std::sscanf(lines[i].c_str(), "%llu in %x %x", &t, &port, &value) == 3)
                out.push_back("test");
        }
        return out;
    }

    /// The trace lines so far, each starting with its time.
    std::vector<std::string> traceLines() const
    {
        std::vector<std::string> out;
        std::fflush(trace);
        std::rewind(trace);
        char buf[256];
        while (std::fgets(buf, sizeof buf, trace)) {
            std::string l = buf;
            if (!l.empty() && l.back() == '\n')
                l.pop_back();
            out.push_back(l);
        }
        std::fseek(trace, 0, SEEK_END);
        return out;
    }

    /// The card states from index first on (a count taken earlier with cardStates().size()).
    std::vector<CardState> cardStatesFrom(std::size_t first) const
    {
        std::vector<CardState> all = cardStates();
        return {all.begin() + std::ptrdiff_t(std::min(first, all.size())), all.end()};
    }

    /// The row of a screen in UTF-8.
    std::string row(int y) const { return screen.utf8Line(y); }
    /// Columns x0 to x1 (exclusive) of a row, in UTF-8, each cell as the screen shows it.
    std::string cells(int y, int x0, int x1) const
    {
        const std::string line = screen.line(y);
        const std::size_t from = std::min(std::size_t(x0), line.size());
        return cp866::glyphsToUtf8(std::string_view(line).substr(from, std::size_t(x1 - x0)));
    }
    /// A point of a view in screen coordinates.
    static TPoint at(TView *v, int x = 0, int y = 0) { return v->makeGlobal(TPoint{x, y}); }

    void key(ushort keyCode, ushort controlKeyState = 0)
    {
        screen.pushKey(keyCode, controlKeyState);
    }
    void type(const char *utf8) { screen.pushText(cp866::fromUtf8(utf8).c_str()); }

    std::uint32_t cardKHz() const { return bus->card("aimslab")->frequency(); }
    bool cardSound() const { return bus->card("aimslab")->soundOn(); }

    TWatchedScreen screen;
    int dryRuns = 0; ///< how often the dialog ran out of script after the last stage
    TVirtualClock clock;
    std::FILE *trace = nullptr;
    std::unique_ptr<TSimBus> bus;
    TPortBus *previousBus = nullptr;
    std::unique_ptr<TTunerApp> app;
};
