#pragma once
// The kinds of card of the program, in the order in which detection asks them: the port cards
// (where the ports can be had), the V4L2 radio receiver, the RTL-SDR stick and the rtl_tcp
// server. Each kind's wording of what became of its cards lives with it, in the program's
// messages (CP866).

#include <radio/cardkind.h>

#include <span>

/// The table of kinds; each kind's object lives as long as the program.
std::span<TCardKind *const> cardKinds();

/// RADIO as the user typed it, as a message may quote it ("" when it is not set).
std::string quotedRadio();
