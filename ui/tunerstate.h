#pragma once
// TTunerState: what the card is doing, as the tuner dialog knows it, in one record. The dialog
// fills it after every event; the views added to it (the indicator, the RadioText row, the
// hint row) follow it, the band scan starts from it and the help is told it.
//
// Adding a view that tells the user what the card does: derive it from TTunerFollower, show
// what follow() hands it, and add it to the dialog's followers; a new fact goes into the
// record, filled by the dialog's fillState().

#include <cstdint>
#include <string>

struct TTunerState {
    /// What the card told at the frequency kHz, at the last station test there (or news
    /// it had since, a name decoded).
    struct THeard {
        std::uint32_t kHz = 0; ///< 0: no test yet
        bool station = false;
        int signal = -1;     ///< 0-100; -1 when the card does not grade its signal
        bool stereo = false; ///< the station sends stereo
        std::string rdsName; ///< CP866; empty when none is received
        std::string rdsText; ///< the RDS RadioText, CP866; empty when none is received
    } heard;

    std::uint32_t cardKHz = 0;  ///< the card's frequency; 0 before its first tuning
    std::uint32_t shownKHz = 0; ///< the frequency the display shows
    std::uint32_t barKHz = 0;   ///< the tuning bar's frequency
    bool soundOn = true;        ///< the user's sound setting (the sound button, a silent seek)
    /// The card's sound stays off although it was turned on (the card could not unmute).
    bool stuckMuted = false;
    bool noSound = false;  ///< the card's own sound output failed: nothing can be heard
    short seek = 0;        ///< 1 seeking up, -1 down, 0 no seek
    bool scanning = false; ///< a band scan has the card
    bool editing = false;  ///< a preset is being edited in place
    std::string notice;    ///< a line shown in the hints' place while not empty (CP866)

    /// Whether what was heard is about what the card plays now: tested at its frequency, and
    /// no seek or scan moves it.
    bool heardHere() const
    {
        return !scanning && seek == 0 && heard.kHz != 0 && heard.kHz == cardKHz;
    }
    /// Whether the card's sound is off, whatever the reason.
    bool muted() const { return !soundOn || scanning || stuckMuted; }
    /// The frequency the card plays when the display shows another (0: the display's).
    std::uint32_t playingElsewhereKHz() const
    {
        return !scanning && cardKHz != 0 && cardKHz != shownKHz ? cardKHz : 0;
    }
};

/// A view of the tuner dialog that shows part of what the card is doing: after every event the
/// dialog hands each of its followers the record, and a follower redraws when what it shows
/// has changed.
class TTunerFollower
{
public:
    virtual void follow(const TTunerState &tuner) = 0;

protected:
    ~TTunerFollower() = default;
};
