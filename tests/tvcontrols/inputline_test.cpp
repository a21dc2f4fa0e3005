// TInputLine: editing keys, selection, limits, CP866 text, drawing and the mouse.

#include "fixture.h"

#include <cstring>

namespace
{

// Drives an input line inside a dialog: build() makes the dialog, the inherited run() puts it into
// the desktop and plays the scripted input until none is left, and finish() destroys it. run()
// leaves the dialog alive, so text, cursor and selection can be read after it, but they must be
// read before finish(). The dialog has to be gone before TearDown ends the application.
class InputLineTest : public ControlsTest
{
protected:
    // Only d is destroyed by the test; the dialog owns the line and the button once they are
    // inserted. After finish() all three pointers are stale until the next build().
    RecordingDialog *d = nullptr;
    TInputLine *line = nullptr;
    TButton *button = nullptr;

    // A 12-column line (10 text columns) holding `text`, focused; a button after it.
    void build(const char *text, uint limit = 21)
    {
        d = newDialog(TRect(0, 0, 40, 10), "Input");
        // The first and last columns are kept for the scroll arrows, which leaves 10 of the 12 for
        // text. The limit counts the closing zero: 21 allows 20 characters.
        line = new TInputLine(TRect(2, 2, 14, 3), limit);
        d->insert(line);
        // The default button, so Enter ends the dialog with cmOK; it also gives the tests
        // somewhere to move the focus.
        button = new TButton(TRect(2, 4, 12, 6), "O~K~", cmOK, bfDefault);
        d->insert(button);
        line->setData(const_cast<char *>(text));
        line->select();
    }
    void finish() { TObject::destroy(d); }
};

// shift holds the modifier state sent with the key; left out, the key is a plain one.
struct Key {
    ushort code;
    ushort shift = 0;
};

// Each case starts with the whole text selected and the cursor after it, as build() leaves it,
// presses its keys, then types its text. That start is why most cases begin with Home or End,
// which drop the selection.
TEST_F(InputLineTest, EditingKeys)
{
    struct Case {
        const char *name;
        const char *start;
        std::vector<Key> keys;
        const char *typed; // typed after the keys
        const char *text;
        int curPos;
        int selStart, selEnd;
    };
    // A Shift selection runs between the cursor and the place where it began. For "selection
    // shrinks back over the anchor" the cursor goes from 0 to 1 and 2, selecting 0 to 2, then back
    // to 1, which leaves 0 to 1. Backspace and Del differ on purpose: with "abc" all selected,
    // Backspace removes only the c, Del removes everything.
    const Case cases[] = {
        {"typing replaces the text selected on focus", "old", {}, "new", "new", 3, 0, 0},
        {"End then typing appends", "abc", {{kbEnd}}, "d", "abcd", 4, 0, 0},
        {"Home then typing inserts in front", "abc", {{kbHome}}, "x", "xabc", 1, 0, 0},
        {"Left moves one back", "abc", {{kbEnd}, {kbLeft}}, "x", "abxc", 3, 0, 0},
        {"Left stops at the start", "ab", {{kbHome}, {kbLeft}}, nullptr, "ab", 0, 0, 0},
        {"Right stops at the end", "ab", {{kbEnd}, {kbRight}}, nullptr, "ab", 2, 0, 0},
        {"Backspace removes the character before the cursor",
         "abc",
         {{kbEnd}, {kbLeft}, {kbBack}},
         nullptr,
         "ac",
         1,
         0,
         0},
        {"Backspace ignores the selection", "abc", {{kbBack}}, nullptr, "ab", 2, 0, 0},
        {"Backspace at the start does nothing",
         "abc",
         {{kbHome}, {kbBack}},
         nullptr,
         "abc",
         0,
         0,
         0},
        {"Del removes the selection", "abc", {{kbDel}}, nullptr, "", 0, 0, 0},
        {"Del removes the character at the cursor",
         "abc",
         {{kbHome}, {kbDel}},
         nullptr,
         "bc",
         0,
         0,
         0},
        {"Del at the end does nothing", "abc", {{kbEnd}, {kbDel}}, nullptr, "abc", 3, 0, 0},
        {"Ctrl-Y empties the line", "abc", {{kbHome}, {kbCtrlY}}, nullptr, "", 0, 0, 0},
        {"WordStar ^S and ^D move",
         "abc",
         {{kbHome}, {kbCtrlD}, {kbCtrlD}, {kbCtrlS}},
         "x",
         "axbc",
         2,
         0,
         0},
        {"Ins switches to overwrite", "abc", {{kbHome}, {kbIns}}, "xy", "xyc", 2, 0, 0},
        {"Ins twice is insert again", "abc", {{kbHome}, {kbIns}, {kbIns}}, "x", "xabc", 1, 0, 0},
        {"overwrite at the end appends", "ab", {{kbEnd}, {kbIns}}, "c", "abc", 3, 0, 0},
        {"Shift-Left selects backwards",
         "abcd",
         {{kbEnd}, {kbLeft, kbShift}, {kbLeft, kbShift}},
         nullptr,
         "abcd",
         2,
         2,
         4},
        {"Shift-Home selects to the start",
         "abcd",
         {{kbEnd}, {kbLeft}, {kbHome, kbShift}},
         nullptr,
         "abcd",
         0,
         0,
         3},
        {"Shift-End selects to the end",
         "abcd",
         {{kbHome}, {kbRight}, {kbEnd, kbShift}},
         nullptr,
         "abcd",
         4,
         1,
         4},
        {"selection shrinks back over the anchor",
         "abcd",
         {{kbHome}, {kbRight, kbShift}, {kbRight, kbShift}, {kbLeft, kbShift}},
         nullptr,
         "abcd",
         1,
         0,
         1},
        {"typing replaces a Shift selection",
         "abcd",
         {{kbEnd}, {kbLeft, kbShift}, {kbLeft, kbShift}},
         "X",
         "abX",
         3,
         0,
         0},
        {"a plain move drops the selection",
         "abcd",
         {{kbEnd}, {kbLeft, kbShift}, {kbLeft}},
         nullptr,
         "abcd",
         2,
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build(c.start);
        for (const Key &k : c.keys)
            screen.pushKey(k.code, k.shift);
        if (c.typed)
            screen.pushText(c.typed);
        // Returns once the script has run dry, so every key has been handled before the checks.
        // Each case gets a fresh dialog, so overwrite mode or a selection cannot carry over to the
        // next.
        run(d);
        EXPECT_STREQ(line->data, c.text);
        EXPECT_EQ(line->curPos, c.curPos);
        EXPECT_EQ(line->selStart, c.selStart);
        EXPECT_EQ(line->selEnd, c.selEnd);
        finish();
    }
}

TEST_F(InputLineTest, AllSelectedOnFocusAndNothingAfter)
{
    build("hello");
    EXPECT_EQ(line->selStart, 0);
    EXPECT_EQ(line->selEnd, 5);
    EXPECT_EQ(line->curPos, 5);
    // Moving the focus away drops the selection and puts the cursor back to 0, so the line shows
    // the start of its text. No event loop is needed for this.
    button->select();
    EXPECT_EQ(line->selStart, line->selEnd);
    EXPECT_EQ(line->curPos, 0);
    finish();
}

TEST_F(InputLineTest, NeverTakesMoreThanMaxLen)
{
    // "abcde" fills the line and fgh are dropped. Z at the start is refused, because inserting
    // would make six characters; Q in overwrite mode replaces the a and leaves the length alone.
    build("", 6); // 5 characters
    screen.pushText("abcdefgh");
    screen.pushKey(kbHome);
    screen.pushText("Z");
    screen.pushKey(kbIns); // overwrite still replaces at full length
    screen.pushText("Q");
    run(d);
    EXPECT_STREQ(line->data, "Qbcde");
    EXPECT_EQ(line->dataSize(), 6);
    finish();
}

TEST_F(InputLineTest, LoweredMaxLenIsRespected)
{
    build("", 21);
    // The buffer still has room for 20 characters, so only the lowered maxLen can stop the text
    // after c.
    line->maxLen = 3;
    screen.pushText("abcdef");
    run(d);
    EXPECT_STREQ(line->data, "abc");
    finish();
}

TEST_F(InputLineTest, MaxLenAboveTheBufferIsHeldToTheBuffer)
{
    build("", 4);
    line->maxLen = 100; // a caller's mistake must not reach past the buffer
    screen.pushText("abcdefgh");
    run(d);
    EXPECT_STREQ(line->data, "abc");
    // Eight bytes are enough only if getData is held to the buffer too; copying by the maxLen of
    // 100 would write past the end of out.
    char out[8];
    line->getData(out);
    EXPECT_STREQ(out, "abc");
    finish();
}

TEST_F(InputLineTest, SetMaxLenGrowsTheBufferAndKeepsTheText)
{
    build("abc", 4);
    line->setMaxLen(8);
    EXPECT_STREQ(line->data, "abc");
    EXPECT_EQ(line->dataSize(), 9);
    screen.pushKey(kbEnd);
    // Five of these eight characters fit: three are there already and the limit is now 8, so i, j
    // and k are dropped.
    screen.pushText("defghijk");
    run(d);
    EXPECT_STREQ(line->data, "abcdefgh");
    line->setMaxLen(2); // lowering keeps the buffer: the text typed so far stays
    EXPECT_EQ(line->dataSize(), 3);
    EXPECT_STREQ(line->data, "abcdefgh");
    line->setMaxLen(1 << 20); // held to what dataSize can tell
    // 0xFFFE and the closing zero make 0xFFFF, the largest size a ushort can return.
    EXPECT_EQ(line->maxLen, 0xFFFE);
    finish();
}

TEST_F(InputLineTest, ANarrowerLineKeepsTheCursorInSight)
{
    build("abcdefgh"); // the cursor after the text, in column 9 of 12
    // at() puts the dialog into the desktop first, so the point is valid before run(). The line's
    // near corner does not move when it is narrowed, so the point stays right.
    const TPoint o = at(line, 0, 0);
    // The change and the checks are separate stages, so the loop redraws the line between them.
    // Six columns leave four for text: with the cursor at 8 the first character shown is 4, and
    // the cursor stands in column 8 - 4 + 1 = 5.
    run(d, {[&] { line->changeBounds(TRect(2, 2, 8, 3)); },
            [&] {
                EXPECT_EQ(line->firstPos, 4);
                EXPECT_EQ(chars(o.y, o.x, o.x + 6), "◄efgh ");
                EXPECT_EQ(screen.cursorPos(), (TPoint{o.x + 5, o.y}));
            }});
    finish();
}

TEST_F(InputLineTest, ATextWrittenIntoDataDirectlyIsEditedWhereItEnds)
{
    // The owner shows a shorter text by writing it into data, as a program does with a
    // value it displays; the cursor and the selection were past its end.
    build("abcdefgh");
    run(d, {[&] {
            // The cursor is still at 8 when the key arrives and has to be brought back to the new
            // end, 2. Backspace then leaves "a", and the x makes "ax".
            std::strcpy(line->data, "ab");
            screen.pushKey(kbBack);
            screen.pushText("x");
        }});
    EXPECT_STREQ(line->data, "ax");
    EXPECT_EQ(line->curPos, 2);
    finish();
}

TEST_F(InputLineTest, TakesCp866Characters)
{
    build("");
    screen.pushText("Радио ё"_cp866);
    std::string shown;
    // Read while the dialog is still open. The screen line comes back as UTF-8, while data holds
    // one CP866 byte for each character, so the two checks below compare different encodings.
    run(d, {[&] { shown = screen.utf8Line(at(line, 0, 0).y).substr(0); }});
    EXPECT_STREQ(line->data, "Радио ё"_cp866);
    EXPECT_NE(shown.find("Радио ё"), std::string::npos);
    finish();
}

TEST_F(InputLineTest, ControlCharactersAreNotInserted)
{
    build("");
    screen.pushKey(kbCtrlB);
    screen.pushKey(kbCtrlBack);
    screen.pushKey(kbF2);
    run(d);
    EXPECT_STREQ(line->data, "");
    finish();
}

TEST_F(InputLineTest, OtherKeysPassToTheDialog)
{
    build("abc");
    screen.pushKey(kbEnter);
    // cmOK and not ranDryCommand: Enter closed the dialog before the script ran dry.
    EXPECT_EQ(run(d), cmOK); // Enter reached the dialog: the default button
    finish();
}

TEST_F(InputLineTest, DrawsTextSelectionArrowsAndCursor)
{
    build("abcdefghijklmnop"); // 16 characters in 10 text columns
    std::string text, colours, afterHome, afterHomeColours;
    TPoint cursor{}, cursorAfterHome{};
    const TPoint o = at(line, 0, 0);
    // The first stage looks at the untouched line and pushes Home; the second runs when that key
    // has been handled and drawn. The screen must be read here, while the dialog is open.
    run(d, {[&] {
                text = chars(o.y, o.x, o.x + 12);
                colours = screen.attrs(o.y, o.x, o.x + 12);
                cursor = screen.cursorPos();
                screen.pushKey(kbHome);
            },
            [&] {
                afterHome = chars(o.y, o.x, o.x + 12);
                afterHomeColours = screen.attrs(o.y, o.x, o.x + 12);
                cursorAfterHome = screen.cursorPos();
            }});
    // All selected, cursor at the end: scrolled so that the cursor is in the last column.
    EXPECT_EQ(text, "◄ghijklmnop ");
    // One attribute for each column: 1A for the arrow, 2F for the ten selected characters, 1F for
    // the empty right margin. With the cursor at 16 and ten text columns the first character shown
    // is 6, the g, and the cursor is in column 16 - 6 + 1 = 11.
    EXPECT_EQ(colours, "1A 2F 2F 2F 2F 2F 2F 2F 2F 2F 2F 1F");
    EXPECT_EQ(cursor, (TPoint{o.x + 11, o.y}));
    EXPECT_EQ(afterHome, " abcdefghij►");
    EXPECT_EQ(afterHomeColours, "1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1F 1A");
    EXPECT_EQ(cursorAfterHome, (TPoint{o.x + 1, o.y}));
    finish();
}

TEST_F(InputLineTest, OverwriteModeShowsABlockCursor)
{
    build("abc");
    screen.pushKey(kbIns);
    bool block = false, visible = false;
    run(d, {[&] {
            block = screen.cursorBlock();
            visible = screen.cursorVisible();
        }});
    EXPECT_TRUE(visible);
    EXPECT_TRUE(block);
    finish();
}

TEST_F(InputLineTest, MousePlacesTheCursorAndDragSelects)
{
    build("abcdef");
    // Text begins in column 1, so column 3 is position 2.
    screen.click(at(line, 3, 0)); // between b and c
    run(d);
    EXPECT_EQ(line->curPos, 2);
    EXPECT_EQ(line->selStart, line->selEnd);

    // Press, move and release: columns 2 and 5 are positions 1 and 4, which become the ends of the
    // selection. The last event, with no button down, ends the drag.
    screen.pushMouse(at(line, 2, 0), mbLeftButton);
    screen.pushMouse(at(line, 5, 0), mbLeftButton);
    screen.pushMouse(at(line, 5, 0), 0);
    run(d);
    EXPECT_EQ(line->selStart, 1);
    EXPECT_EQ(line->selEnd, 4);
    EXPECT_EQ(line->curPos, 4);

    // Column 9 would be position 8; the text has 6 characters, so the cursor stops at 6.
    screen.click(at(line, 9, 0)); // past the text: the end
    run(d);
    EXPECT_EQ(line->curPos, 6);

    screen.doubleClick(at(line, 3, 0));
    run(d);
    EXPECT_EQ(line->selStart, 0);
    EXPECT_EQ(line->selEnd, 6);
    finish();
}

TEST_F(InputLineTest, ClickFocusesTheLineAndPlacesTheCursor)
{
    build("abcdef");
    // Takes the focus away first, so that one click has to do both: focus the line and then set
    // the cursor, column 4 giving position 3 and not the end of a fully selected text.
    button->select();
    screen.click(at(line, 4, 0));
    run(d);
    EXPECT_EQ(d->current, line);
    EXPECT_EQ(line->curPos, 3);
    finish();
}

TEST_F(InputLineTest, HiddenLineIsSkippedByTab)
{
    // Builds its own dialog in d, so finish() works as usual, while line and button stay null. The
    // hidden line is inserted between the other two, so it is the one Tab would reach next if it
    // were visible.
    d = newDialog(TRect(0, 0, 40, 10), "Tab");
    auto *first = new TInputLine(TRect(2, 2, 14, 3), 10);
    auto *hidden = new TInputLine(TRect(2, 3, 14, 4), 10);
    auto *last = new TInputLine(TRect(2, 4, 14, 5), 10);
    d->insert(first);
    d->insert(hidden);
    d->insert(last);
    hidden->hide();
    first->select();
    screen.pushKey(kbTab);
    screen.pushText("x");
    run(d);
    EXPECT_EQ(d->current, last);
    EXPECT_STREQ(last->data, "x");
    EXPECT_STREQ(hidden->data, "");
    finish();
}

TEST_F(InputLineTest, DataTransfer)
{
    build("");
    // As large as the line's dataSize, the closing zero included, because data transfer goes by
    // that size and not by the length of the text.
    char in[21] = "transfer";
    line->setData(in);
    EXPECT_STREQ(line->data, "transfer");
    EXPECT_EQ(line->selEnd, 8); // setData selects everything
    char out[21];
    // Filled with a visible character, so the zero found in the last byte must have been written
    // by getData.
    memset(out, 'x', sizeof out);
    line->getData(out);
    EXPECT_STREQ(out, "transfer");
    EXPECT_EQ(out[20], '\0');
    finish();
}

TEST(InputLineLimits, ZeroLimitStillHoldsAnEmptyText)
{
    // A limit of 0 leaves no room even for the closing zero, so one byte is kept all the same:
    // maxLen is 0 and dataSize 1. The line needs neither an owner nor an application for this.
    TInputLine line(TRect(0, 0, 10, 1), 0);
    EXPECT_EQ(line.maxLen, 0);
    EXPECT_STREQ(line.data, "");
    EXPECT_EQ(line.dataSize(), 1);
}

} // namespace
