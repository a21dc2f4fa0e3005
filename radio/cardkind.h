#pragma once
// One kind of card as the entry point sees it: the port cards, the V4L2 receiver, the SDR cards.
// Each kind says once what RADIO and its own variables ask of it, opens its backend, makes its
// cards from it, and explains what became of them; the program joins the kinds in the order in
// which detection asks them and names none of them.
//
// Adding a kind of card:
//  1. its folder cards/KIND/ (the card, its simulated backend in sim/) and tests/KIND/;
//  2. its RADIO key read with readRadio() (radio/radiosetting.h), a row for it in
//     tests/radio/radiosetting_test.cpp;
//  3. its TCardKind in app/KINDkind.cpp, with the program's words for its refusals and failures,
//     and one line in the table of app/cardkinds.cpp, at its place in the detection order;
//  4. its backend, when it needs one, in TProgramBackends (app/backends.h) for both executables.

#include <radio/radiocard.h>

#include <string>
#include <vector>

/// What opening a kind's backend came to.
struct TBackendOutcome {
    /// The kind's cards may be asked; when not, message says why (one line, CP866).
    bool usable = true;
    /// Nonzero: the program cannot go on and ends with this status, saying message.
    int exitStatus = 0;
    std::string message;
};

class TCardKind
{
public:
    /// Reads RADIO and the kind's own variables, before the privileges are given up and before
    /// anything is opened. False when they ask for what the kind cannot take; refusal then
    /// holds the line that says so (CP866, without the program's name).
    virtual bool readSettings(std::string &refusal) = 0;
    /// Opens the kind's backend, while the program may still hold privileges, and gives up
    /// every privilege it needed. nothingToOpen: a setting was refused, or the program only
    /// helps: nothing may be opened, the privileges go all the same. The kinds are asked in
    /// order; whatever a kind's backend is, it is open before the next one's.
    virtual TBackendOutcome openBackend(bool nothingToOpen) = 0;
    /// Makes the kind's cards and appends them to the list, in the order detection asks them;
    /// usable is what openBackend said.
    virtual void appendCards(TCardList &list, bool usable) = 0;
    /// The lines (CP866) that say why none of the kind's cards answered, for the text that
    /// follows the apology; quiet: a backend was unusable and the apology is not said, so that
    /// every reason counts.
    virtual void explainFailure(std::vector<std::string> &lines, bool quiet) const = 0;
    /// With the card found, before the tuner runs: starts what the kind plays beside its card
    /// (the sound of a receiver without a line out). Most kinds have nothing to start.
    virtual void startRun() {}
    /// After the tuner ran and the cards stopped, before explainAfterRun: ends what startRun
    /// started.
    virtual void endRun() {}
    /// The lines (CP866) that say what became of the kind's card while the tuner ran.
    virtual void explainAfterRun(std::vector<std::string> &lines) const = 0;
    /// The kind's lines of the usage text (CP866, each with its line end).
    virtual std::string usage() const = 0;
    /// The keys RADIO may name for the kind's cards, in the order of the usage text.
    virtual std::vector<std::string> radioKeys() const = 0;

protected:
    ~TCardKind() = default;
};
