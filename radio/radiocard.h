#pragma once
// The radio card interface through which the whole program talks to the card, the card list
// that finds the fitted card and then stands for it, and the routines the card layer and the
// tuner dialog share.
//
// Adding a port card: give it a TPortCardKind (key, span, jumper ports) in portcards.h; derive a
// final class from TRadioCard in its own source file; in its constructor set minFreq, maxFreq,
// step and port; override the six operations; in detect, ask portFromEnvironment with the
// card's key first; add it to the port kind's drivers (app/portkind.cpp); fit a model of it to
// the simulated bus (cards/port/sim/). Adding a kind of card: see radio/cardkind.h.

#include <radio/rdsdecoder.h>

#include <cstdint>
#include <string>
#include <vector>

/// A station that a band scan found.
struct TFoundStation {
    std::uint32_t kHz = 0; ///< on the card's grid
    std::string name;      ///< the RDS programme service name (CP866), empty when none
};

/// How a card's own fast band scan goes, as the card last told it.
struct TScanProgress {
    std::uint32_t kHz = 0; ///< where the card measures, or listens for a name; 0 before it began
    bool naming = false;   ///< the band is measured; the card listens at its stations for names
    std::vector<TFoundStation> found; ///< the stations found so far, in frequency order
};

/// What a card can tell and do beyond the six operations, as the card declares it: the dialog,
/// the indicator and the scan ask a card only for what it declares. A declared ability may
/// still answer "not now" as its operation says (-1, an empty name), as when the card is gone.
struct TCardAbilities {
    bool signal = false;    ///< signalStrength grades the signal, 0-100
    bool stereo = false;    ///< stereo may tell stereo from mono
    bool rds = false;       ///< the card may receive RDS names (receivesRds, rdsName)
    bool fastScan = false;  ///< startScan scans the band on the card's own threads
    bool rdsBlocks = false; ///< rdsBlocks counts the RDS blocks the card receives
    /// The card has news between station tests (newsDescriptor, takeNews): a name decoded.
    bool news = false;
    /// The card's station test waits between asking and reading, and runs in two halves
    /// (startStationTest, finishStationTest) so that the caller is free meanwhile.
    bool waitingTest = false;
    bool details = false; ///< rdsDetails tells the station's details
    /// The start tunes the card to the tuning bar's frequency when no preset does: a receiver
    /// that would otherwise play whatever its driver last held. Without it the start tunes
    /// nothing.
    bool tunesAtStart = false;
    friend bool operator==(const TCardAbilities &, const TCardAbilities &) = default;
};

/// What a card tells of the station tuned beyond its name and text, and of its own settings,
/// for the help window; each field says when it is not known.
struct TRdsDetails {
    std::uint16_t pi = 0;      ///< the programme identification, 0 before one was received
    int pty = -1;              ///< the programme type (0-31, rdsPtyName), -1 before
    bool tp = false;           ///< traffic programme
    bool ta = false;           ///< traffic announcement under way
    TRdsDecoder::TClock clock; ///< the last clock time sent (UTC with its local offset)
    bool hasSignalDb = false;  ///< signalDb holds the channel's power over the noise floor
    double signalDb = 0;
    int driverSignal = -1; ///< the driver's own signal reading, 0-65535; -1 when none
    bool stick = false;    ///< an SDR stick: the gain and correction below hold
    bool autoGain = true;  ///< the tuner's own gain control, else gainTenthsDb
    int gainTenthsDb = 0;
    int ppm = 0;                ///< the frequency correction the stick runs with
    bool tuningRefused = false; ///< the stick refused the gain or the correction
};

/// A radio card. The objects live for the whole program and are never deleted, so there is
/// no virtual destructor; the operations are in this order in every card.
class TRadioCard
{
public:
    /// Sound off; the card stays tuned.
    virtual void mute();
    /// Sound on.
    virtual void unmute();
    /// -1 when kHz is below minFreq, 1 when above maxFreq (nothing changes); else tunes, keeps
    /// the sound state and returns 0.
    virtual int setFrequency(std::uint32_t kHz);
    /// Nonzero when a station is received at the current frequency.
    virtual int isTuned();
    /// The last frequency setFrequency accepted, 0 before the first.
    virtual std::uint32_t frequency();
    /// 0 when the card is present, with port settled; nonzero when not.
    virtual int detect();
    // What a card can tell beyond the six operations. The defaults say that it cannot, and the
    // port cards keep them; the dialog asks these, never a card's type.

    /// What the card declares it can tell and do of what follows; none by default.
    virtual TCardAbilities abilities();

    /// The received signal strength at the current frequency, 0-100; -1 when the card tells no
    /// more than isTuned.
    virtual int signalStrength();
    /// 1 when the station at the current frequency sends stereo, 0 when mono, -1 when the card
    /// cannot tell.
    virtual int stereo();
    /// The RDS programme service name received at the current frequency (CP866, at most 8
    /// characters, trailing blanks removed); empty when none has been received.
    virtual std::string rdsName();
    /// The RDS RadioText received at the current frequency (CP866, trailing blanks removed);
    /// empty when none has been received (the default).
    virtual std::string rdsText();
    /// Starts a whole-band scan on a card that measures the band faster than step by step; the
    /// card's own threads do it, and the caller follows it with scanProgress. 0 when it runs;
    /// -1 (the default): the card has none, and the caller scans step by step with isTuned.
    virtual int startScan();
    /// Waits a short moment (tens of ms at most) for news of the scan started and fills
    /// progress: 1 while it runs; 0 once it is done, with found complete; -1 when it failed
    /// (the card is gone), with what had been found.
    virtual int scanProgress(TScanProgress &progress);
    /// Ends the scan started, when it still runs, and fills progress with what it found up to
    /// there. The card's tuning is then as before the scan.
    virtual void stopScan(TScanProgress &progress);
    /// On a card that declares rds: 1 while it receives RDS, so that rdsName can give the name
    /// of the station tuned once it has been heard for a while; 0 when it no longer does (the
    /// card is gone), and always by default.
    virtual int receivesRds();
    /// Ends for good what the card runs on threads of its own (reception, sound), before the
    /// program ends; the card then answers as one that is gone. The default has nothing to end.
    virtual void stop();
    /// On a card that declares rdsBlocks: the RDS blocks it has received since its last
    /// tuning, whether they were good or not; -1 when it cannot tell now (the card is gone).
    /// The default counts none (0).
    virtual long rdsBlocks();
    /// On a card that declares news: a descriptor that becomes readable when the card may have
    /// news for the dialog (RDS data waiting to be read, a new name decoded), so that the event
    /// loop can wait on it; -1 when there is none to wait on now (the card then tells its news
    /// when asked), and by default.
    virtual int newsDescriptor();
    /// On a card that declares news: takes in what the card has waiting (reads the RDS data
    /// there, empties its descriptor) and returns 1 when the name rdsName gives has changed
    /// since the last call, else 0 (always by default).
    virtual int takeNews();
    /// 1 when the card's sound stays off although it was turned on (the unmute failed; the
    /// card tries it again), 0 (the default) otherwise.
    virtual int stuckMuted();
    /// The station test of a seek step, which may take longer than isTuned and be heard (a
    /// graded tuner compares the neighbouring channels); the default is isTuned.
    virtual int seekTest();
    /// What the card is and where, for the user ("AIMSlab RadioTrack 0x30F", "V4L2 /dev/radio0
    /// (its name)", "RTL-SDR 0", "rtl_tcp 127.0.0.1:1234"): CP866, printable; empty (the
    /// default) when the card does not tell.
    virtual std::string description();
    /// 1 when the card makes the sound itself and its sound output has failed (the device
    /// does not open, or went away), so that nothing is heard; 0 (the default) otherwise.
    virtual int soundFailed();
    /// The first half of a station test, on a card that declares waitingTest (its test must
    /// wait between asking and reading): asks, and returns the ms after which
    /// finishStationTest reads the answer. No other operation may come between the two halves.
    /// The default asks nothing and needs no wait (0): finishStationTest's isTuned answers.
    virtual int startStationTest();
    /// The second half: the answer as isTuned gives it, and the card as before the test.
    virtual int finishStationTest();
    /// Ends a station test started whose wait is not over, without its answer (another
    /// operation must come first); the card as before the test. The default does nothing.
    virtual void cancelStationTest();
    /// The station's details and the card's settings as far as the card knows them (declared
    /// by abilities().details); the default knows none.
    virtual TRdsDetails rdsDetails();

    /// The card choice and port from the environment variable RADIO for the card with this key:
    /// 0 when RADIO is not set (or holds nothing but blanks), -1 when it names another card,
    /// else the hexadecimal port given after the key, or this card's own port when none is.
    int portFromEnvironment(const char *key) const;

    /// The next card of the chain; in the card list, the card the operations go to.
    TRadioCard *next = nullptr;
    std::uint32_t minFreq = 0; ///< kHz
    std::uint32_t maxFreq = 0; ///< kHz
    std::uint32_t step = 0;    ///< kHz
    std::int32_t port = 0;     ///< base I/O port

protected:
    constexpr TRadioCard() = default;
    ~TRadioCard() = default;
};

/// The chain of drivers; after a successful detect it forwards every operation to the card
/// found, after a failed one it answers with the defaults of an empty chain.
class TCardList final : public TRadioCard
{
public:
    constexpr TCardList() = default;

    /// Adds card at the end of the chain.
    void append(TRadioCard *card);
    /// Asks each card in chain order; 0 when one answered (the list then stands for it),
    /// 1 when none did.
    int detect() override;

    // The optional operations go to the card found, with the defaults while there is none.
    TCardAbilities abilities() override;
    int signalStrength() override;
    int stereo() override;
    std::string rdsName() override;
    std::string rdsText() override;
    int startScan() override;
    int scanProgress(TScanProgress &progress) override;
    void stopScan(TScanProgress &progress) override;
    int receivesRds() override;
    /// Stops every card of the chain: before detection all of them, after it the card found
    /// (the others of the chain have started nothing).
    void stop() override;
    long rdsBlocks() override;
    int newsDescriptor() override;
    int takeNews() override;
    int stuckMuted() override;
    int seekTest() override;
    std::string description() override;
    int soundFailed() override;
    int startStationTest() override;
    int finishStationTest() override;
    void cancelStationTest() override;
    TRdsDetails rdsDetails() override;
};

/// The program's one card list, built before any other static object and never destroyed.
extern constinit TCardList radio;

/// RADIO as the port cards read it: its words (radio/radiosetting.h) with the port after the key.
struct TRadioSetting {
    bool set = false;     ///< set and holding a word
    std::string key;      ///< the first word, cut to 15 characters (so a longer one is no key)
    bool hasPort = false; ///< a hexadecimal number follows the key
    std::int32_t port = 0;
};
TRadioSetting readRadioSetting();

/// A frequency text in MHz as kHz on the 50 kHz grid (trailing text ignored); 0 when the text
/// holds no usable number.
std::uint32_t parseFrequency(const char *text);

/// The station test of one seek step on radio: -2 at or below the band's bottom, -1 at or above
/// its top, 1 when three successive tests (seekTest) find a station, 0 at the first that does
/// not.
int probeStation();
