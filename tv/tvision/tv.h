#pragma once
// The whole library. Programs may define the Uses_TXxx names before including it, as
// Turbo Vision programs do; this header simply provides every class.

#include <tvision/codepage.h>
#include <tvision/drawbuf.h>
#include <tvision/keys.h>
#include <tvision/objects.h>
#include <tvision/platform.h>
#include <tvision/tbackground.h>
#include <tvision/tcommandset.h>
#include <tvision/tdesktop.h>
#include <tvision/tevent.h>
#include <tvision/teventqueue.h>
#include <tvision/tgroup.h>
#include <tvision/tmenubar.h>
#include <tvision/tpoint.h>
#include <tvision/tprogram.h>
#include <tvision/tscreen.h>
#include <tvision/tsitem.h>
#include <tvision/tstatusline.h>
#include <tvision/ttypes.h>
#include <tvision/tview.h>
#include <tvision/views.h>

// The windows, dialogs and controls.
#if __has_include(<tvision/tframe.h>)
#include <tvision/tframe.h>
#endif
#if __has_include(<tvision/twindow.h>)
#include <tvision/twindow.h>
#endif
#if __has_include(<tvision/tdialog.h>)
#include <tvision/tdialog.h>
#endif
#if __has_include(<tvision/tbutton.h>)
#include <tvision/tbutton.h>
#endif
#if __has_include(<tvision/tstatictext.h>)
#include <tvision/tstatictext.h>
#endif
#if __has_include(<tvision/tlabel.h>)
#include <tvision/tlabel.h>
#endif
#if __has_include(<tvision/tcluster.h>)
#include <tvision/tcluster.h>
#endif
#if __has_include(<tvision/tcheckboxes.h>)
#include <tvision/tcheckboxes.h>
#endif
#if __has_include(<tvision/tinputline.h>)
#include <tvision/tinputline.h>
#endif
#if __has_include(<tvision/tscrollbar.h>)
#include <tvision/tscrollbar.h>
#endif
#if __has_include(<tvision/tlistviewer.h>)
#include <tvision/tlistviewer.h>
#endif
