// Drawing: views write straight into the screen, clipped to their owners and to the views in
// front, under shadows, in the colours their palettes resolve to.

#include "fixture.h"

namespace
{

// Fills its extent with one character in the colour of one of its palette entries.
class Fill : public TView
{
public:
    Fill(const TRect &r, char aC, uchar aColor) : TView(r), c(aC), color(aColor) {}
    void draw() override
    {
        for (int y = 0; y < size.y; ++y)
            writeChar(0, y, c, color, size.x);
    }
    char c;
    uchar color;
};

// The attributes of a screen row as hex digit pairs, for snapshots of colours.
class DrawingTest : public AppTest
{
protected:
    void SetUp() override { build({20, 7}); }
};

} // namespace

TEST_F(DrawingTest, TheApplicationShowsMenuBarDesktopAndStatusLine)
{
    EXPECT_EQ(shown().utf8Text(), "                    \n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  " Alt-X Exit         ");
    EXPECT_EQ(shown().attrs(0, 0, 3), "70 70 70");
    EXPECT_EQ(shown().attrs(1, 0, 3), "71 71 71");
    // The status line: the shortcut in red, its text in black, both on light grey.
    EXPECT_EQ(shown().attrs(6, 0, 13), "70 74 74 74 74 74 70 70 70 70 70 70 70");
}

TEST_F(DrawingTest, ViewsInFrontAndTheirShadowsClipTheViewsBehind)
{
    Fill *back = new Fill(TRect(1, 0, 7, 3), 'A', 2);
    Fill *front = new Fill(TRect(4, 1, 10, 4), 'B', 5);
    front->state |= sfShadow;
    TProgram::deskTop->insert(back);
    TProgram::deskTop->insert(front);
    // Drawn again from the back, the back view still stays behind the front one.
    back->drawView();
    EXPECT_EQ(shown().utf8Text(), "                    \n"
                                  "░AAAAAA░░░░░░░░░░░░░\n"
                                  "░AAABBBBBB░░░░░░░░░░\n"
                                  "░AAABBBBBB░░░░░░░░░░\n"
                                  "░░░░BBBBBB░░░░░░░░░░\n"
                                  "░░░░░░░░░░░░░░░░░░░░\n"
                                  " Alt-X Exit         ");
    EXPECT_EQ(shown().attrs(1, 0, 12), "71 70 70 70 70 70 70 71 71 71 71 71");
    EXPECT_EQ(shown().attrs(2, 0, 12), "71 70 70 70 20 20 20 20 20 20 71 71");
    // The shadow: two columns to the right from the second row, one row below from the
    // third column; the characters stay, the attribute is dark grey on black.
    EXPECT_EQ(shown().attrs(3, 0, 12), "71 70 70 70 20 20 20 20 20 20 08 08");
    EXPECT_EQ(shown().attrs(4, 0, 12), "71 71 71 71 20 20 20 20 20 20 08 08");
    EXPECT_EQ(shown().attrs(5, 0, 12), "71 71 71 71 71 71 08 08 08 08 08 08");
    EXPECT_EQ(shown().charAt(10, 3), 0xB0);
}

TEST_F(DrawingTest, HidingMovingAndRemovingRedrawWhatWasUnderneath)
{
    Fill *back = new Fill(TRect(1, 0, 7, 3), 'A', 2);
    Fill *front = new Fill(TRect(4, 1, 10, 4), 'B', 5);
    front->state |= sfShadow;
    TProgram::deskTop->insert(back);
    TProgram::deskTop->insert(front);
    front->hide();
    EXPECT_EQ(shown().utf8Line(2), "░AAAAAA░░░░░░░░░░░░░");
    EXPECT_EQ(shown().attrs(5, 6, 12), "71 71 71 71 71 71");
    front->show();
    front->moveTo(12, 0);
    EXPECT_EQ(shown().utf8Line(1), "░AAAAAA░░░░░BBBBBB░░");
    EXPECT_EQ(shown().utf8Line(3), "░AAAAAA░░░░░BBBBBB░░");
    EXPECT_EQ(shown().utf8Line(4), "░░░░░░░░░░░░░░░░░░░░");
    TProgram::deskTop->remove(back);
    EXPECT_EQ(shown().utf8Line(2), "░░░░░░░░░░░░BBBBBB░░");
    EXPECT_EQ(back->owner, nullptr);
    EXPECT_TRUE(back->getState(sfVisible)) << "a removed view keeps its visibility";
    TObject::destroy(back);
}

TEST_F(DrawingTest, WritesStayInsideTheViewAndItsOwners)
{
    TGroup *g = new TGroup(TRect(2, 1, 8, 3));
    Fill *wide = new Fill(TRect(-3, -1, 10, 5), 'W', 2);
    g->insert(wide);
    TProgram::deskTop->insert(g);
    EXPECT_EQ(shown().utf8Line(1), "░░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(shown().utf8Line(2), "░░WWWWWW░░░░░░░░░░░░");
    EXPECT_EQ(shown().utf8Line(3), "░░WWWWWW░░░░░░░░░░░░");
    EXPECT_EQ(shown().utf8Line(4), "░░░░░░░░░░░░░░░░░░░░");
    // Writing outside its own extent, even when the owner has room, draws nothing.
    TDrawBuffer b;
    b.moveChar(0, 'X', 0x4F, 20);
    Fill *small = new Fill(TRect(0, 0, 2, 1), 's', 2);
    g->insert(small);
    small->writeLine(-5, 0, 20, 3, b);
    EXPECT_EQ(shown().utf8Line(2), "░░XXWWWW░░░░░░░░░░░░");
    EXPECT_EQ(shown().utf8Line(3), "░░WWWWWW░░░░░░░░░░░░");
}

TEST_F(DrawingTest, HiddenOrDetachedViewsDrawNothing)
{
    const std::string before = shown().text();
    Fill detached(TRect(0, 0, 20, 7), 'D', 2);
    detached.drawView();
    detached.writeChar(0, 0, 'D', 2, 20);
    EXPECT_EQ(shown().text(), before);
    TGroup *g = new TGroup(TRect(0, 0, 10, 3));
    g->hide();
    g->insert(new Fill(TRect(0, 0, 10, 3), 'H', 2));
    TProgram::deskTop->insert(g);
    g->first()->drawView();
    EXPECT_EQ(shown().text(), before);
    g->show();
    EXPECT_EQ(shown().utf8Line(1), "HHHHHHHHHH░░░░░░░░░░");
}

namespace
{

// A view whose palette points at its owner's entries, as a control's points at its dialog's.
class Mapped : public TView
{
public:
    Mapped(const char *entries, ushort n) : TView(TRect(0, 0, 1, 1)), palette(entries, n) {}
    TPalette &getPalette() const override { return palette; }
    mutable TPalette palette;
};

class Holder : public TGroup
{
public:
    Holder(const char *entries, ushort n) : TGroup(TRect(0, 0, 4, 4)), palette(entries, n) {}
    TPalette &getPalette() const override { return palette; }
    mutable TPalette palette;
};

} // namespace

TEST_F(DrawingTest, ColoursResolveThroughEachOwnersPaletteToTheApplication)
{
    // A gray dialog's palette maps its index k to application entry 31 + k.
    std::string gray;
    for (int k = 1; k <= 32; ++k)
        gray += char(31 + k);
    Holder *dialog = new Holder(gray.data(), 32);
    // A button's palette: normal, default, selected, disabled, shortcuts, shadow.
    Mapped *button = new Mapped("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
    dialog->insert(button);
    TProgram::deskTop->insert(dialog);
    struct Case {
        uchar index;
        uchar attr;
    };
    for (Case c : {Case{1, 0x20}, Case{2, 0x2B}, Case{3, 0x2F}, Case{4, 0x78}, Case{5, 0x2E},
                   Case{8, 0x70}, Case{9, 0xCF}, Case{0, 0xCF}})
        EXPECT_EQ(button->mapColor(c.index), c.attr) << "index " << int(c.index);
    // The dialog's reserved entry 32 holds 0: an error colour.
    EXPECT_EQ(dialog->mapColor(32), 0xCF);
    EXPECT_EQ(dialog->mapColor(33), 0xCF) << "past the end of the palette";
    // getColor resolves both halves of a pair; a zero high half stays zero.
    EXPECT_EQ(button->getColor(0x0501), 0x2E20);
    EXPECT_EQ(button->getColor(0x0001), 0x0020);
    // Views with an empty palette pass indexes through; the desktop background is entry 1.
    TView plain(TRect(0, 0, 1, 1));
    TProgram::deskTop->insert(&plain);
    EXPECT_EQ(plain.mapColor(1), 0x71);
    EXPECT_EQ(plain.mapColor(64), 0x17) << "the blue dialog's passive frame";
    EXPECT_EQ(plain.mapColor(96), 0x37) << "the cyan dialog's passive frame";
    EXPECT_EQ(plain.mapColor(136), 0xCF);
    TProgram::deskTop->remove(&plain);
}

TEST_F(DrawingTest, TheCursorShowsOnlyOnTheFocusedViewWhereNothingCoversIt)
{
    TView *field = new TView(TRect(2, 1, 12, 2));
    field->options |= ofSelectable;
    field->state |= sfCursorVis;
    TProgram::deskTop->insert(field);
    field->select();
    field->setCursor(3, 0);
    EXPECT_TRUE(shown().cursorVisible());
    EXPECT_EQ(shown().cursorPos(), (TPoint{5, 2}));
    EXPECT_FALSE(shown().cursorBlock());
    field->blockCursor();
    EXPECT_TRUE(shown().cursorBlock());
    field->setCursor(10, 0);
    EXPECT_FALSE(shown().cursorVisible()) << "outside the view";
    field->setCursor(3, 0);
    Fill *cover = new Fill(TRect(4, 0, 6, 3), 'C', 2);
    TProgram::deskTop->insert(cover);
    EXPECT_FALSE(shown().cursorVisible()) << "covered by a view in front";
    cover->hide();
    EXPECT_TRUE(shown().cursorVisible());
    field->hideCursor();
    EXPECT_FALSE(shown().cursorVisible());
}

TEST_F(DrawingTest, AFlushSendsOnlyTheCellsThatChangedAndAllOfThemAfterAResize)
{
    shown();
    const int before = screen->frames;
    shown();
    EXPECT_EQ(screen->frames, before) << "nothing changed, nothing sent";

    Fill *f = new Fill(TRect(3, 2, 6, 3), 'F', 2);
    TProgram::deskTop->insert(f);
    shown();
    ASSERT_EQ(screen->frames, before + 1);
    ASSERT_EQ(screen->damage.size(), 7u);
    for (int y = 0; y < 7; ++y) {
        const TRowDamage expected = y == 3 ? TRowDamage{3, 6} : TRowDamage{}; // desktop from row 1
        EXPECT_EQ(screen->damage[std::size_t(y)], expected) << "row " << y;
    }
    EXPECT_EQ(screen->utf8Line(3), "░░░FFF░░░░░░░░░░░░░░");

    // A resize may have cost the terminal its picture: the next frame is whole.
    screen->pushResize({20, 7});
    screen->pushPause(TEventQueue::resizeDelay); // the size is shown once no other came
    screen->pushKey('x');
    TEvent e{};
    app->getEvent(e);
    app->getEvent(e);
    shown();
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(screen->damage[std::size_t(y)], (TRowDamage{0, 20})) << "row " << y;
}
