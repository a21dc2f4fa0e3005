// The look of a small dialog that holds one of each control: characters and colours.

#include "fixture.h"

namespace
{

class SnapshotTest : public ControlsTest
{
protected:
    RecordingDialog *dialog = nullptr;
    TInputLine *input = nullptr;
    TextList *list = nullptr;

    void build()
    {
        dialog = newDialog(TRect(10, 2, 50, 16), "Demo");
        dialog->insert(new TStaticText(TRect(2, 2, 20, 3), "Static text"));
        input = new TInputLine(TRect(10, 3, 21, 4), 20);
        dialog->insert(new TLabel(TRect(2, 3, 9, 4), "~N~ame", input));
        dialog->insert(input);
        auto *boxes =
            new TCheckBoxes(TRect(2, 5, 20, 7), new TSItem("~O~ne", new TSItem("~T~wo", nullptr)));
        dialog->insert(boxes);
        auto *vbar = new TScrollBar(TRect(35, 2, 36, 7));
        list = new TextList(TRect(22, 2, 35, 7), 1, nullptr, vbar,
                            {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"});
        dialog->insert(vbar);
        dialog->insert(list);
        auto *hbar = new TScrollBar(TRect(2, 8, 20, 9));
        hbar->setParams(5, 0, 10, 2, 1);
        dialog->insert(hbar);
        dialog->insert(new TButton(TRect(2, 10, 12, 12), "O~K~", cmOK, bfDefault));
        dialog->insert(new TButton(TRect(14, 10, 26, 12), "Cancel", cmCancel, bfNormal));
        strcpy(input->data, "Hello");
        boxes->press(1);
        list->focusItem(1);
        input->select();
    }
};

// One letter per attribute, so that a row of colours reads like the row of text above it.
std::string legend(const std::string &hexRow)
{
    static const std::pair<const char *, char> names[] = {
        {"7F", 'F'}, // frame and interior of the active dialog; lit label
        {"7A", 'a'}, // frame icons
        {"70", 'g'}, // static text, label, button shadow
        {"7E", 'k'}, // label shortcut
        {"1F", 'i'}, // input line
        {"2F", 's'}, // input line selection
        {"30", 'c'}, // cluster and list, normal
        {"3E", 'y'}, // cluster shortcut; list focused row without the focus
        {"13", 'b'}, // scroll bars
        {"2B", 'd'}, // default button
        {"2E", 'e'}, // button shortcut
        {"20", 'n'}, // button, normal
        {"71", '.'}, // desktop
        {"08", '#'}, // shadow
    };
    std::string out;
    for (size_t i = 0; i + 1 < hexRow.size(); i += 3) {
        const std::string cell = hexRow.substr(i, 2);
        char c = '?';
        for (const auto &[hex, letter] : names)
            if (cell == hex)
                c = letter;
        out += c;
    }
    return out;
}

TEST_F(SnapshotTest, EachControlInADialog)
{
    build();
    std::vector<std::string> text, colours;
    run(dialog, {[&] {
            for (int y = 3; y < 18; ++y) {
                text.push_back(chars(y, 10, 52));
                colours.push_back(legend(screen.attrs(y, 10, 52)));
            }
        }});
    const std::vector<std::string> expectedText = {
        "╔═[■]════════════ Demo ════════════════╗░░", "║                                      ║░░",
        "║ Static text          Alpha       ▲   ║░░", "║  Name    Hello       Beta        ■   ║░░",
        "║                      Gamma       ▒   ║░░", "║  [ ] One             Delta       ▒   ║░░",
        "║  [X] Two             Epsilon     ▼   ║░░", "║                                      ║░░",
        "║ ◄▒▒▒▒▒▒▒▒■▒▒▒▒▒▒▒►                   ║░░", "║                                      ║░░",
        "║     OK   ▄     Cancel  ▄             ║░░", "║   ▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀▀             ║░░",
        "║                                      ║░░", "╚══════════════════════════════════════╝░░",
        "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    };
    // The input line has the focus: its label is lit, "Hello" is selected, the list shows
    // its focused row without the focus, and OK is the default button.
    const std::vector<std::string> expectedColours = {
        "FFFaFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF..", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF##",
        "FFggggggggggggggggggFFcccccccccccccbFFFF##", "FFFkFFFFFFisssssiiiiiFyyyyyyyyyyyyybFFFF##",
        "FFFFFFFFFFFFFFFFFFFFFFcccccccccccccbFFFF##", "FFcccccyccccccccccccFFcccccccccccccbFFFF##",
        "FFcccccyccccccccccccFFcccccccccccccbFFFF##", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF##",
        "FFbbbbbbbbbbbbbbbbbbFFFFFFFFFFFFFFFFFFFF##", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF##",
        "FFgddddedddgFFgnnnnnnnnnngFFFFFFFFFFFFFF##", "FFggggggggggFFggggggggggggFFFFFFFFFFFFFF##",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF##", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF##",
        "..########################################",
    };
    EXPECT_EQ(text, expectedText);
    EXPECT_EQ(colours, expectedColours);
}

} // namespace
