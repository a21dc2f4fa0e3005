#pragma once
// The constants of views, events and commands, with their Turbo Vision values.

#include <tvision/ttypes.h>

// Event codes (TEvent::what) and masks.
const ushort evNothing = 0x0000, evMouseDown = 0x0001, evMouseUp = 0x0002, evMouseMove = 0x0004,
             evMouseAuto = 0x0008, evMouseWheel = 0x0020, evKeyDown = 0x0010, evKeyboard = 0x0010,
             evCommand = 0x0100, evBroadcast = 0x0200, evMouse = 0x002F, evMessage = 0xFF00;
const ushort positionalEvents = evMouseDown | evMouseUp | evMouseMove | evMouseAuto;
const ushort focusedEvents = evKeyboard | evCommand;

// Mouse buttons, mouse event flags and wheel directions.
const uchar mbLeftButton = 0x01, mbRightButton = 0x02, mbMiddleButton = 0x04;
const ushort meMouseMoved = 0x01, meDoubleClick = 0x02, meTripleClick = 0x04;
const uchar mwUp = 0x01, mwDown = 0x02, mwLeft = 0x04, mwRight = 0x08;

// Commands.
const ushort cmValid = 0, cmQuit = 1, cmError = 2, cmMenu = 3, cmClose = 4, cmZoom = 5,
             cmResize = 6, cmNext = 7, cmPrev = 8, cmHelp = 9, cmOK = 10, cmCancel = 11, cmYes = 12,
             cmNo = 13, cmDefault = 14, cmCut = 20, cmCopy = 21, cmPaste = 22, cmUndo = 23,
             cmClear = 24, cmTile = 25, cmCascade = 26, cmNew = 30, cmOpen = 31, cmSave = 32,
             cmSaveAs = 33, cmSaveAll = 34, cmChDir = 35, cmDosShell = 36, cmCloseAll = 37;
const ushort cmReceivedFocus = 50, cmReleasedFocus = 51, cmCommandSetChanged = 52,
             cmScrollBarChanged = 53, cmScrollBarClicked = 54, cmSelectWindowNum = 55,
             cmListItemSelected = 56, cmScreenChanged = 57, cmRecordHistory = 60,
             cmGrabDefault = 61, cmReleaseDefault = 62;

// State flags (TView::state).
const ushort sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
             sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
             sfDisabled = 0x100, sfModal = 0x200, sfDefault = 0x400, sfExposed = 0x800;

// Option flags (TView::options).
const ushort ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004, ofFramed = 0x008,
             ofPreProcess = 0x010, ofPostProcess = 0x020, ofBuffered = 0x040, ofTileable = 0x080,
             ofCenterX = 0x100, ofCenterY = 0x200, ofCentered = 0x300, ofValidate = 0x400;

// Grow modes and drag modes.
const uchar gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
            gfGrowAll = 0x0F, gfGrowRel = 0x10, gfFixed = 0x20;
const uchar dmDragMove = 0x01, dmDragGrow = 0x02, dmDragGrowLeft = 0x04, dmLimitLoX = 0x10,
            dmLimitLoY = 0x20, dmLimitHiX = 0x40, dmLimitHiY = 0x80, dmLimitAll = 0xF0;

// Help contexts.
const ushort hcNoContext = 0, hcDragging = 1;

// Window flags and palettes, dialog palettes, application palettes.
const uchar wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08;
const short wnNoNumber = 0;
const short wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2;
const short dpBlueDialog = 0, dpCyanDialog = 1, dpGrayDialog = 2;
const short apColor = 0, apBlackWhite = 1, apMonochrome = 2;

// Button flags.
const uchar bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04,
            bfGrabFocus = 0x08;

// Scroll bar parts and standardScrollBar options.
const int sbLeftArrow = 0, sbRightArrow = 1, sbPageLeft = 2, sbPageRight = 3, sbUpArrow = 4,
          sbDownArrow = 5, sbPageUp = 6, sbPageDown = 7, sbIndicator = 8;
const ushort sbHorizontal = 0x0000, sbVertical = 0x0001, sbHandleKeyboard = 0x0002;

// Views of a maximum width; wider screens are drawn in this many columns at most.
const int maxViewWidth = 1024;
