// The whole tuner on an 80 by 25 screen as the user first sees it: every character and every
// colour, so that a change of the layout or of a control's look shows here without a terminal.

#include "tunerfixture.h"

namespace
{

// One letter per attribute, so that a row of colours reads like the row of text above it.
std::string legend(const std::string &hexRow)
{
    static const std::pair<const char *, char> names[] = {
        {"7F", 'F'}, // frame and inside of the active dialog; lit label
        {"7A", 'a'}, // frame icons
        {"70", 'g'}, // static text, label, button shadow
        {"1F", 'i'}, // input line (the frequency display)
        {"30", 'c'}, // check boxes and lists, normal
        {"3E", 'y'}, // list's focused row without the focus
        {"2F", 's'}, // list's focused row with the focus
        {"13", 'b'}, // scroll bars
        {"2B", 'd'}, // default button
        {"2E", 'e'}, // button shortcut
        {"20", 'n'}, // button, normal
    };
    std::string out;
    for (std::size_t i = 0; i + 1 < hexRow.size(); i += 3) {
        const std::string cell = hexRow.substr(i, 2);
        char c = '?';
        for (const auto &[hex, letter] : names)
            if (cell == hex) {
                c = letter;
                break;
            }
        out += c;
    }
    return out;
}

TEST_F(TunerTest, TheFirstScreenAt80x25)
{
    setPresets({{"87.50", "Радио Рекорд"}, {"101.70", "Маяк"}});
    settings = {optSilentSeek, 294, 1}; // the bar at 101.70, the second preset focused
    std::vector<std::string> text, colours;
    run({[&](TTunerDialog &) {
        for (int y = 0; y < 25; ++y) {
            text.push_back(row(y));
            colours.push_back(legend(screen.attrs(y, 0, 80)));
        }
    }});
    const std::vector<std::string> expectedText = {
        "╔═[■]═══════════════════════════ FM Радио Тюнер ═══════════════════════════════╗",
        "║                    Фиксированные настройки                                   ║",
        "║   Частота                         Название радиостанции                      ║",
        "║  87.50         ▲   Радио Рекорд                                              ║",
        "║  101.70        ▒   Маяк                                                      ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ■                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▒                                                             ║",
        "║                ▼                                                             ║",
        "║ Enter правка  Ins/Del строка  < > поиск  F9 скан  F1 справка  Esc выход      ║",
        "║   Звук ▄          Автопоиск радиостанций                   Установки         ║",
        "║   ▀▀▀▀▀▀       <-- ▄      Запомнить  ▄     --> ▄      [X] Бесшумный поиск    ║",
        "║Частота         ▀▀▀▀▀     ▀▀▀▀▀▀▀▀▀▀▀▀▀     ▀▀▀▀▀      [ ] Автосохранение     ║",
        "║ 101.70             Ручная настройка                                          ║",
        "║◄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►║",
        "╚═ AIMSlab RadioTrack 0x30F ═══════════════════════════════════════════════════╝",
    };
    // The name column has the focus on "Маяк" (the frequency column shows the same row chosen
    // but not focused); "Звук" is the default button; nothing is lit but the dialog's frame. The
    // key hints and the indicator (empty: the sound is on, no station test yet) are plain text.
    const std::vector<std::string> expectedColours = {
        "FFFaFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "FFFFFFFFFFFFFFFFFFFFggggggggggggggggggggggggggggggFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "FFFgggggggggFFFFFFFFFFFFFFFFFFFFFFFgggggggggggggggggggggggggFFFFFFFFFFFFFFFFFFFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFyyyyyyyyyyyyyFFbFFssssssssssssssssssssssssssssssssssssssssssssssssssssssssssFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FFcccccccccccccFFbFFccccccccccccccccccccccccccccccccccccccccccccccccccccccccccFF",
        "FggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggF",
        "FFgddddddgFFFFFFFFFFgggggggggggggggggggggggggFFFFFFFFFFFFFFFgggggggggggggFFFFFFF",
        "FFggggggggFFFFFgnennngFFFgnnnnnnnnnnnnngFFFgnnnengFFFFFcccccccccccccccccccccccFF",
        "FgggggggggFFFFFgggggggFFFgggggggggggggggFFFgggggggFFFFFcccccccccccccccccccccccFF",
        "FiiiiiiiiiggggggggggggggggggggggggggggggFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "FbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbF",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
    };
    EXPECT_EQ(text, expectedText);
    EXPECT_EQ(colours, expectedColours);
}

} // namespace
