// A long random run of keys, clicks, wheel notches, pauses and new sizes with a fixed seed,
// and after every few of them what must always hold: the two preset columns as long as each
// other with their empty last row, the card where the bar or the focused preset put it, and
// an indicator that tells only what the card does.

#include "fakecard.h"
#include "tunerfixture.h"

#include <random>

namespace
{

bool onScreen(TView *v, TPoint screenSize)
{
    const TPoint p = v->makeGlobal({0, 0});
    return p.x >= 0 && p.y >= 0 && p.x + v->size.x <= screenSize.x && p.y < screenSize.y;
}

TEST_F(TunerTest, ARandomRunKeepsThePresetsTheTuningAndTheIndicatorTrue)
{
    TFakeCard card;
    TCardSwap swap(card);
    card.stations = {{87450, 87550, 70, 1, "ALPHA"},
                     {91150, 91250, 40, 0, "BRAVO"},
                     {101700, 101700, 20, 1, "CHARLIE"},
                     {104300, 104300, 60, 0, ""}};
    card.quietSignal = 0;
    card.quietStereo = 0;
    card.rds = true;
    setPresets({{"87.50", "a"},
                {"", "no frequency"},
                {"101.70", "b"},
                {"200", "outside"},
                {"abc", "letters"}});
    std::mt19937 rng(20261224);
    const ushort keys[] = {kbUp,   kbDown, kbLeft,     kbRight,    kbPgUp,     kbPgDn,
                           kbHome, kbEnd,  kbTab,      kbShiftTab, kbEnter,    kbIns,
                           kbDel,  kbF9,   kbCtrlPgUp, kbCtrlPgDn, kbCtrlLeft, kbCtrlRight,
                           kbBack, kbAltA, kbF10,      kbF1};
    const char *typed[] = {"<", ">", " ", "1", "0", ".", "7", "a", "Я", "9"};
    const char *names[] = {"ALPHA", "BRAVO", "CHARLIE"};
    std::vector<std::string> done; // what was sent, told when something fails
    std::vector<std::function<void(TTunerDialog &)>> stages;
    for (int round = 0; round < 300; ++round)
        stages.push_back([&, round](TTunerDialog &d) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int n = presetFreqs->getCount();
            ASSERT_EQ(presetNames->getCount(), n);
            ASSERT_EQ(d.freqList->range, n);
            ASSERT_EQ(d.nameList->range, n);
            ASSERT_EQ(d.freqList->focused, d.nameList->focused);
            ASSERT_STREQ(static_cast<const char *>(presetFreqs->at(n - 1)), "");
            ASSERT_STREQ(static_cast<const char *>(presetNames->at(n - 1)), "");
            const bool idle = d.seekDirection == 0;
            if (idle && d.current == d.tuningBar) {
                EXPECT_EQ(card.freq,
                          radio.minFreq + radio.step * std::uint32_t(d.tuningBar->value));
            }
            if (idle && (d.current == d.freqList || d.current == d.nameList)) {
                const auto *text = static_cast<const char *>(presetFreqs->at(d.freqList->focused));
                // A seek ended on this row keeps its station until the focus moves on.
                if (*text && d.holdsSeekResult()) {
                    EXPECT_EQ(card.freq,
                              radio.minFreq + radio.step * std::uint32_t(d.tuningBar->value));
                } else if (*text) {
                    EXPECT_EQ(card.freq, parseFrequency(text)) << "the preset " << text;
                }
            }
            const TPoint size = TScreen::currentPlatform()->size();
            if (round > 0 && onScreen(d.indicator, size) && onScreen(d.hintRow, size)) {
                const TPoint ip = at(d.indicator), hp = at(d.hintRow);
                const std::string told = cells(ip.y, ip.x, ip.x + d.indicator->size.x) + "|" +
                                         cells(hp.y, hp.x + 58, hp.x + d.hintRow->size.x);
                const TFakeCard::Station *here = card.here();
                SCOPED_TRACE("the card at " + std::to_string(card.freq) + " kHz, told [" + told +
                             "]");
                EXPECT_EQ(told.find("тихо") != std::string::npos, !card.sound || !idle);
                if (told.find("станция") != std::string::npos) {
                    EXPECT_TRUE(here);
                }
                if (told.find("стерео") != std::string::npos) {
                    EXPECT_TRUE(here && here->stereo == 1);
                }
                for (const char *name : names)
                    if (told.find(name) != std::string::npos) {
                        EXPECT_TRUE(here && here->rdsName == name) << name;
                    }
            }
            if (HasFailure() && !done.empty()) {
                for (const std::string &what : done)
                    std::printf("%s\n", what.c_str());
                done.clear();
            }
            TPoint pushedSize = size; // the screen as the input pushed so far leaves it
            for (int i = 0; i < 5; ++i) {
                const unsigned r = rng() % 100;
                const TPoint p{int(rng() % unsigned(size.x)), int(rng() % unsigned(size.y))};
                const std::string where = std::to_string(p.x) + "," + std::to_string(p.y);
                if (r < 50) {
                    const ushort k = keys[rng() % std::size(keys)];
                    // The help needs a screen the window fits in (else F1 is dropped and the
                    // Esc after it would end the tuner).
                    if (k == kbF1 &&
                        (pushedSize.x < minTunerWidth || pushedSize.y < minTunerHeight))
                        continue;
                    key(k);
                    done.push_back("key " + std::to_string(k));
                    // The help window opened over the dialog is closed again at once.
                    if (k == kbF1)
                        key(kbEsc);
                } else if (r < 62) {
                    const char *text = typed[rng() % std::size(typed)];
                    type(text);
                    done.push_back(std::string("type ") + text);
                } else if (r < 82) {
                    // Anywhere but the close box on the frame's top row.
                    if (p.y == d.origin.y && p.x < d.origin.x + 8)
                        continue;
                    // Nor on the hints, which are keys: Esc's would close the dialog.
                    if (d.hintRow->mouseInView(p))
                        continue;
                    if (rng() % 4 == 0)
                        screen.doubleClick(p);
                    else
                        screen.click(p);
                    done.push_back("click " + where);
                } else if (r < 90) {
                    screen.pushMouse(p, 0, rng() % 2 ? mwUp : mwDown);
                    done.push_back("wheel " + where);
                } else if (r < 94) {
                    const TPoint s{int(60 + rng() % 100), int(8 + rng() % 50)};
                    screen.pushResize(s);
                    pushedSize = s;
                    done.push_back("size " + std::to_string(s.x) + "x" + std::to_string(s.y));
                } else {
                    const unsigned ms = rng() % 1500;
                    screen.pushPause(ms);
                    done.push_back("pause " + std::to_string(ms));
                }
            }
        });
    run(stages);
}

} // namespace
