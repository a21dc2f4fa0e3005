#pragma once
// What the entry point tells the user about an RTL-SDR card: why it did not answer, what
// became of it while the tuner ran, and of its sound; and of the sound of a V4L2 receiver.

#include <cards/rtlsdr/rtlsdrcard.h>
#include <cards/v4l2/v4l2sound.h>

#include <string>

/// Why the stick (network false) or the rtl_tcp server (network true) did not answer, or what
/// became of it: one line with its fix (CP866); empty for an empty report.
std::string sdrReason(const TRtlSdrCard &card, bool network, const TSourceReport &problem);

/// What became of the card's sound, the output FMTUNER_AUDIO names: one line (CP866), empty
/// when it played as asked.
std::string soundReason(const TRtlSdrCard &card);

/// What became of the sound of a V4L2 receiver the tuner plays: one line (CP866), empty when it
/// played; nothing of a capture device that went with a receiver that vanished.
std::string v4l2SoundReason(const TV4l2Sound &sound, bool receiverVanished);
