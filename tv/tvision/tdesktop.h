/*
 * A group that keeps a pointer to its background view.
 */
#pragma once
#include <tvision/tgroup.h>

class TBackground;

class TDeskInit
{
public:
    explicit TDeskInit(TBackground *(*cBackground)(TRect));

protected:
    TBackground *(*createBackground)(TRect);
};

/* TDeskInit is a virtual base without a default constructor, so the most derived class must itself
   pass it the background factory. */
class TDeskTop : public TGroup, public virtual TDeskInit
{
public:
    explicit TDeskTop(const TRect &bounds);
    void cascade(const TRect &r);
    void handleEvent(TEvent &event) override;
    static TBackground *initBackground(TRect r);
    void shutDown() override;
    void tile(const TRect &r);
    virtual void tileError();

    static const char defaultBkgrnd;

protected:
    TBackground *background;
};
