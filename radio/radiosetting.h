#pragma once
// RADIO, the user's choice of card, in the one grammar every kind of card reads it by: blanks
// are the C locale's white space (space, tab, line ends, \v, \f, \r) wherever they stand; the
// first word is the card's key, compared as it stands (case counts); what follows the key, with
// the blanks around it taken off, is the rest, which each kind reads in its own way (a port, a
// device path, a stick's number, a server's HOST:PORT).

#include <string>
#include <string_view>

struct TRadioWords {
    bool set = false; ///< set and holding a word; unset or nothing but blanks is taken as not set
    std::string key;  ///< the first word
    std::string rest; ///< what follows the key, without blanks before or after; may hold blanks
    friend bool operator==(const TRadioWords &, const TRadioWords &) = default;
};

/// What RADIO says to one kind of card, as each kind reads its rest.
enum TRadioChoice : int {
    radioNotSet = 0,   ///< RADIO is not set, or blank: a card that is probed is looked for
    radioOther = -1,   ///< RADIO names another card
    radioNamed = 1,    ///< RADIO names this card, with a rest it can take
    radioRefused = -2, ///< RADIO names this card with a rest it cannot take: nothing is opened
};

/// A value of RADIO split as the cards read it.
TRadioWords splitRadio(std::string_view value);

/// RADIO in the environment, split.
TRadioWords readRadio();
