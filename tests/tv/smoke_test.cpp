/*
 * Runs a whole application on the headless 80 by 25 screen, checking its first picture and then
 * the modal loop. Keys are queued on the screen, execView feeds them to the modal view, and the
 * command passed to endModal becomes its result.
 */
#include "fixture.h"

using SmokeTest = AppTest;

TEST_F(SmokeTest, ApplicationDrawsDesktopMenuAndStatusLine)
{
    EXPECT_EQ(screen->line(0), std::string(80, ' '));
    EXPECT_EQ(screen->line(1), std::string(80, '\xB0'));
    EXPECT_EQ(screen->utf8Line(24).substr(0, 13), " Alt-X Exit  ");
    EXPECT_EQ(screen->attr(0, 1), 0x71);
    EXPECT_EQ(screen->attr(0, 0), 0x70);
    EXPECT_EQ(screen->attr(1, 24), 0x74);
    EXPECT_EQ(screen->attr(7, 24), 0x70);
}

namespace
{

// A modal group that ends with the command of the key it is given.
class Modal : public TGroup
{
public:
    explicit Modal(const TRect &r) : TGroup(r) {}
    void handleEvent(TEvent &event) override
    {
        // The base class goes first, so an event that a subview clears no longer matches the
        // checks below.
        TGroup::handleEvent(event);
        if (event.what == evKeyDown && event.keyDown.keyCode == kbEnter) {
            endModal(cmOK);
            clearEvent(event);
        }
        if (event.what == evCommand && event.message.command == cmClose) {
            endModal(cmCancel);
            clearEvent(event);
        }
    }
};

} // namespace

TEST_F(SmokeTest, ExecViewRunsUntilEndModal)
{
    Modal *m = new Modal(TRect(10, 5, 30, 10));
    // Queued beforehand, because execView does not return until the view ends.
    screen->pushKey(kbEnter);
    EXPECT_EQ(TProgram::deskTop->execView(m), cmOK);
    EXPECT_EQ(m->owner, nullptr);
    TObject::destroy(m);
}

TEST_F(SmokeTest, TerminateEndsTheModalViewAsClose)
{
    Modal *m = new Modal(TRect(10, 5, 30, 10));
    // No key is queued, so the end comes through the cmClose branch, which answers cmCancel.
    EXPECT_EQ(TProgram::deskTop->execView(m), cmCancel);
    TObject::destroy(m);
}
