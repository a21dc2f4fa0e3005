#pragma once
// The whole library. Programs may define the Uses_TXxx names before including it, as
// Turbo Vision programs do; this header simply provides every class.

#include <base/codepage.h>
#include <tvision/drawbuf.h>
#include <tvision/keys.h>
#include <tvision/libraryreports.h>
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
#include <tvision/tbutton.h>
#include <tvision/tcheckboxes.h>
#include <tvision/tcluster.h>
#include <tvision/tdialog.h>
#include <tvision/tframe.h>
#include <tvision/tinputline.h>
#include <tvision/tlabel.h>
#include <tvision/tlistviewer.h>
#include <tvision/tscrollbar.h>
#include <tvision/tstatictext.h>
#include <tvision/twindow.h>
