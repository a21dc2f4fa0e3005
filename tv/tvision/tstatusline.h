#pragma once
// TStatusLine with its definitions and items.

#include <tvision/tview.h>

class TStatusItem
{
public:
    TStatusItem(const char *aText, ushort key, ushort cmd, TStatusItem *aNext = nullptr);
    ~TStatusItem();
    TStatusItem(const TStatusItem &) = delete;
    TStatusItem &operator=(const TStatusItem &) = delete;
    TStatusItem *next;
    char *text;
    ushort keyCode;
    ushort command;
};

class TStatusDef
{
public:
    TStatusDef(ushort aMin, ushort aMax, TStatusItem *someItems = nullptr,
               TStatusDef *aNext = nullptr);
    TStatusDef(const TStatusDef &) = delete;
    TStatusDef &operator=(const TStatusDef &) = delete;
    TStatusDef *next;
    ushort min, max;
    TStatusItem *items;
};

/// Appends an item to the last definition of the chain.
TStatusDef &operator+(TStatusDef &s1, TStatusItem &s2);
/// Appends a definition to the chain.
TStatusDef &operator+(TStatusDef &s1, TStatusDef &s2);
/// Appends an item to a chain of items.
TStatusItem &operator+(TStatusItem &s1, TStatusItem &s2);

class TStatusLine : public TView
{
public:
    TStatusLine(const TRect &bounds, TStatusDef &aDefs);
    ~TStatusLine() override;
    void draw() override;
    TPalette &getPalette() const override;
    void handleEvent(TEvent &event) override;
    virtual const char *hint(ushort aHelpCtx);
    void update();

protected:
    TStatusItem *items;
    TStatusDef *defs;

private:
    void drawSelect(TStatusItem *selected);
    void findItems();
    TStatusItem *itemMouseIsIn(TPoint mouse);
};
