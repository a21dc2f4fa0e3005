// A plain dialog of the library (an input line, check boxes, two buttons) over the desktop, run
// modally until Esc or a button ends it: what idle.sh leaves alone in a real terminal, beside
// the tuner, to show what the event loop does when nothing asks it for a time.

#include <tvision/tv.h>

namespace
{

class TPlainApp : public TApplication
{
public:
    TPlainApp()
        : TProgInit(&TProgram::initStatusLine, &TProgram::initMenuBar, &TProgram::initDeskTop)
    {
    }

    void runDialog()
    {
        auto *d = new TDialog(TRect(15, 5, 65, 17), "Диалог"_cp866);
        auto *name = new TInputLine(TRect(10, 2, 40, 3), 30);
        d->insert(new TLabel(TRect(2, 2, 9, 3), "~И~мя"_cp866, name));
        d->insert(name);
        d->insert(new TCheckBoxes(
            TRect(2, 4, 22, 6), new TSItem("~З~вук"_cp866, new TSItem("~П~оиск"_cp866, nullptr))));
        d->insert(new TButton(TRect(10, 8, 20, 10), "~Д~а"_cp866, cmOK, bfDefault));
        d->insert(new TButton(TRect(24, 8, 36, 10), "Отмена"_cp866, cmCancel, bfNormal));
        d->selectNext(False);
        if (validView(d)) {
            deskTop->execView(d);
            TObject::destroy(d);
        }
    }
};

} // namespace

int main()
{
    TPlainApp app;
    app.runDialog();
    return 0;
}
