/*
 * Shows a row of command items chosen by help context and turns clicks and hot keys into commands.
 * The definitions form a list, each with a help context range and its own list of items; the +
 * operators build these lists by appending at the tail. findItems picks the items for the current
 * context, and drawing, mouse and key handling all work on that choice. update must be called
 * repeatedly to notice that the top view's context has changed. The line owns the definitions and
 * items and deletes them.
 */
#include <tvision/tstatusline.h>

#include <tvision/objects.h>

#include <algorithm>

TStatusItem::TStatusItem(const char *aText, ushort key, ushort cmd, TStatusItem *aNext)
    : next(aNext), text(newStr(aText)), keyCode(key), command(cmd)
{
}

TStatusItem::~TStatusItem()
{
    delete[] text;
}

TStatusDef::TStatusDef(ushort aMin, ushort aMax, TStatusItem *someItems, TStatusDef *aNext)
    : next(aNext), min(aMin), max(aMax), items(someItems)
{
}

// Adds the item to the last definition of the chain, so in a sum of definitions and items each
// item belongs to the definition before it.
TStatusDef &operator+(TStatusDef &s1, TStatusItem &s2)
{
    TStatusDef *def = &s1;
    while (def->next)
        def = def->next;
    if (!def->items)
        def->items = &s2;
    else
        *def->items + s2;
    return s1;
}

TStatusDef &operator+(TStatusDef &s1, TStatusDef &s2)
{
    TStatusDef *def = &s1;
    while (def->next)
        def = def->next;
    def->next = &s2;
    return s1;
}

// Appends at the tail and returns the head, so a chained sum keeps its written order. It walks the
// whole list each time.
TStatusItem &operator+(TStatusItem &s1, TStatusItem &s2)
{
    TStatusItem *item = &s1;
    while (item->next)
        item = item->next;
    item->next = &s2;
    return s1;
}

TStatusLine::TStatusLine(const TRect &bounds, TStatusDef &aDefs)
    : TView(bounds), items(nullptr), defs(&aDefs)
{
    // Pre-processing shows the line key events before the focused view gets them, so hot keys work
    // wherever the focus is.
    options |= ofPreProcess;
    eventMask |= evBroadcast;
    growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
    findItems();
}

TStatusLine::~TStatusLine()
{
    // Each link is read before its node is deleted. The nodes' own destructors free no successors,
    // so both lists are walked here.
    while (TStatusDef *def = defs) {
        defs = def->next;
        while (TStatusItem *item = def->items) {
            def->items = item->next;
            delete item;
        }
        delete def;
    }
}

// The first definition whose range holds helpCtx wins, both ends included. Without a match there
// are no items.
void TStatusLine::findItems()
{
    TStatusDef *def = defs;
    while (def && (helpCtx < def->min || helpCtx > def->max))
        def = def->next;
    items = def ? def->items : nullptr;
}

void TStatusLine::draw()
{
    drawSelect(nullptr);
}

void TStatusLine::drawSelect(TStatusItem *selected)
{
    // The low byte colours normal text and the high byte the shortcut letters: 0x0301 uses palette
    // entry 1 for text and 3 for shortcuts.
    const TAttrPair cNormal = getColor(0x0301);
    const TAttrPair cSelect = getColor(0x0604);
    const TAttrPair cNormDisabled = getColor(0x0202);
    const TAttrPair cSelDisabled = getColor(0x0505);
    const int width = std::clamp(size.x, 0, maxViewWidth);
    TDrawBuffer b;
    b.moveChar(0, ' ', TColorAttr(cNormal), ushort(width));
    int x = 0;
    for (TStatusItem *item = items; item; item = item->next) {
        // An item without text takes no room, yet handleEvent still answers to its key.
        if (!item->text)
            continue;
        const int l = cstrlen(item->text);
        // The text covers columns x + 1 to x + l, so it must end before width. x advances even for
        // an item that does not fit, which keeps later items and the hint off the line.
        if (x + l < width) {
            const bool enabled = commandEnabled(item->command);
            const TAttrPair color = enabled ? (item == selected ? cSelect : cNormal)
                                            : (item == selected ? cSelDisabled : cNormDisabled);
            b.moveChar(ushort(x), ' ', TColorAttr(color), 1);
            b.moveCStr(ushort(x + 1), item->text, color);
            b.moveChar(ushort(x + l + 1), ' ', TColorAttr(color), 1);
        }
        x += l + 2;
    }
    if (x < width - 2) {
        const char *h = hint(helpCtx);
        if (h && *h) {
            b.moveStr(ushort(x), "\xB3 ", TColorAttr(cNormal));
            x += 2;
            b.moveStr(ushort(x), h, TColorAttr(cNormal));
        }
    }
    writeLine(0, 0, width, 1, b);
}

TPalette &TStatusLine::getPalette() const
{
    // Normal, disabled, shortcut, selected, selected disabled, selected shortcut.
    static TPalette palette("\x02\x03\x04\x05\x06\x07", 6);
    return palette;
}

// Steps by text length plus two blanks, as drawSelect does; the two must stay in step for a click
// to hit the item drawn there.
TStatusItem *TStatusLine::itemMouseIsIn(TPoint mouse)
{
    if (mouse.y != 0)
        return nullptr;
    int x = 0;
    for (TStatusItem *item = items; item; item = item->next) {
        if (!item->text)
            continue;
        const int k = x + cstrlen(item->text) + 2;
        if (mouse.x >= x && mouse.x < k)
            return item;
        x = k;
    }
    return nullptr;
}

void TStatusLine::handleEvent(TEvent &event)
{
    TView::handleEvent(event);
    switch (event.what) {
    case evMouseDown: {
        TStatusItem *tracked = nullptr;
        do {
            TStatusItem *under = itemMouseIsIn(makeLocal(event.mouse.where));
            // Redraws only when the mouse enters another item. Off the items, under is null and
            // the highlight goes away.
            if (under != tracked)
                drawSelect(tracked = under);
        } while (mouseEvent(event, evMouseMove));
        // The command is queued rather than handled here, and only if the button was released
        // while an enabled item was tracked.
        if (tracked && commandEnabled(tracked->command)) {
            TEvent command{};
            command.what = evCommand;
            command.message.command = tracked->command;
            command.message.infoPtr = nullptr;
            putEvent(command);
        }
        clearEvent(event);
        // Removes the highlight left by the tracking.
        drawView();
        break;
    }
    case evKeyDown:
        // The key becomes the item's command in place: routing goes on with the command.
        for (TStatusItem *item = items; item; item = item->next) {
            if (event.keyDown.keyCode == item->keyCode && commandEnabled(item->command)) {
                event.what = evCommand;
                event.message.command = item->command;
                event.message.infoPtr = nullptr;
                return;
            }
        }
        break;
    case evBroadcast:
        // Items change colour when commands are enabled or disabled.
        if (event.message.command == cmCommandSetChanged)
            drawView();
        break;
    default:
        break;
    }
}

const char *TStatusLine::hint(ushort)
{
    return "";
}

// Does nothing while the context stays the same, so frequent calls cost no redraw.
void TStatusLine::update()
{
    TView *top = TopView();
    const ushort h = top ? top->getHelpCtx() : hcNoContext;
    if (helpCtx != h) {
        helpCtx = h;
        findItems();
        drawView();
    }
}
