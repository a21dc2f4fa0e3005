#pragma once
// The driver of each simulated card, set to the card's port, to talk to its model.

#include <cards/port/aimslab.h>
#include <cards/port/aztech.h>
#include <cards/port/rtrack2.h>
#include <cards/port/sf16fmi.h>

#include <memory>
#include <string_view>

/// The driver of the card with this key (one of the four), at port.
inline std::shared_ptr<TRadioCard> driverFor(std::string_view key, std::uint16_t port)
{
    std::shared_ptr<TRadioCard> card;
    if (key == "sf16fmi")
        card = std::make_shared<TSf16FmiCard>();
    else if (key == "rtrack_II")
        card = std::make_shared<TRTrack2Card>();
    else if (key == "aimslab")
        card = std::make_shared<TAimslabCard>();
    else
        card = std::make_shared<TAztechCard>();
    card->port = port;
    return card;
}
