#pragma once
// The RTL-SDR card's three threads and what they share: the reader takes the source's samples,
// the receiver demodulates them, the player hands the sound to the device (which may block it
// while the device's buffer is full, or longer). The card's thread only sets the wanted state
// and reads the published one, through the operations below, which return at once or after a
// short, bounded wait.

#include <cards/rtlsdr/iqsource.h>
#include <sound/soundoutput.h>

#include <radio/radiocard.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TFoundStation;

class TSdrPipeline
{
public:
    /// The clock the watch on a stalled source goes by.
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    /// sound may be null: the pipeline then runs silent. deemphasis in microseconds.
    TSdrPipeline(std::unique_ptr<TIqSource> aSource, std::unique_ptr<TSoundOutput> aSound,
                 double aDeemphasis, TClock aClock);
    /// Stops the threads (see stop).
    ~TSdrPipeline();

    /// Starts the reader, the player (when there is sound) and the receiver.
    void start();
    /// Cancels the source's read and the sound's write and joins the threads; whatever the
    /// devices do, neither holds them. Once stopped, the pipeline stays stopped.
    void stop();

    void setMuted(bool on) { muted = on; }
    /// Asks the reader to tune to kHz; what was measured before no longer counts as current.
    void tune(std::uint32_t kHz);
    /// Waits a moment (at most 400 ms) for the first measurement of the tuning last asked for;
    /// whether it found a station there.
    bool waitTuned();

    /// What the receiver last published, and whether it is of the tuning last asked for.
    struct TMeasured {
        bool current = false;
        bool tuned = false, stereo = false;
        double snrDb = 0;
        std::string name, text;
        TRdsDetails details;
    };
    TMeasured latest();

    /// Readable whenever the name or the text published has changed, until takeNews empties it;
    /// -1 when it could not be made.
    int newsDescriptor() const { return newsFd; }
    bool takeNews();

    /// Asks the reader for a sweep of low..high kHz and the listen for names; false when the
    /// reader is gone or still in a scan.
    bool startScan(std::uint32_t low, std::uint32_t high);
    /// Waits a moment for news of the scan: 1 while it runs, 0 once it ended well, -1 once it
    /// failed; progress is the scan's state as the reader last told it.
    int scanProgress(TScanProgress &progress);
    /// Cuts the scan short, waiting at most for one read and one tuning.
    void stopScan(TScanProgress &progress);

    /// The reader stopped (the source was pulled, dropped or stalled) without being stopped.
    bool sourceLost() const { return gone; }
    /// The source was cancelled because nothing came for 2 s.
    bool sourceStalled() const { return stalled; }
    /// The sound device went away while playing.
    bool soundLost() const { return soundGone; }

private:
    std::unique_ptr<TIqSource> source;
    std::unique_ptr<TSoundOutput> sound;
    std::mutex soundLock; ///< held while sound is reset, so that the stop can cancel it
    double deemphasis = 50;
    TClock clock;

    // The reader's deliveries, for the receiver's watch on a source that stalls.
    std::atomic<bool> reading{false};
    std::atomic<std::int64_t> lastDelivery{0}; ///< clock ticks of the last bytes read
    std::int64_t ticks() const { return clock().time_since_epoch().count(); }
    void delivered() { lastDelivery = ticks(); }
    std::size_t readSource(TIqSource &from, std::uint8_t *buffer, std::size_t size);
    void watchSource();
    std::atomic<bool> stalled{false};

    std::atomic<bool> stopping{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> muted{true};
    std::atomic<bool> soundGone{false};

    // Wanted by the card, taken by the reader.
    std::mutex control;
    std::condition_variable controlChanged;
    std::uint32_t wantedKHz = 0;
    std::atomic<std::uint64_t> wantedEpoch{0};
    bool scanWanted = false, scanDone = false, scanOk = false;
    bool scanBusy = false; ///< the reader is in a scan
    std::atomic<bool> scanStop{false};
    std::uint32_t scanMin = 0, scanMax = 0;
    /// The scan's progress as the reader last told it, and how often it told it.
    TScanProgress scanState;
    std::uint64_t scanNews = 0;
    std::uint64_t scanNewsSeen = 0; ///< the card's: the news it has followed

    // From the reader to the receiver.
    struct TChunk {
        std::uint64_t epoch;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<TChunk> queue;
    bool queueEnded = false;

    // Published by the receiver.
    std::mutex published;
    std::condition_variable measured;
    std::uint64_t measuredEpoch = 0;
    bool tuned = false, isStereo = false;
    double snrDb = 0;
    std::string name, text;
    TRdsDetails details; ///< the RDS details decoded (PI, PTY, flags, clock)
    int newsFd = -1;

    // From the receiver to the player.
    std::mutex playLock;
    std::condition_variable playChanged;
    std::deque<std::vector<std::int16_t>> playQueue;
    std::size_t playFrames = 0;
    bool playDiscard = false, playEnded = false;
    bool playRetune = false; ///< the discard is a retune's: the device may keep playing
    /// When the write under way began (steady clock ticks), 0 while none is.
    std::atomic<std::int64_t> writingSince{0};
    bool deviceStalled() const;

    std::thread reader, receiver, player;

    void readLoop();
    void receiveLoop();
    void playLoop();
    /// From the receiver, and at a retune: the sound of a new tuning follows, what waits is of
    /// the old one.
    void discardSound(bool retune = false);
    void playSound(std::vector<std::int16_t> &&frames);
    /// The sweep and the listen for names; false when the source stopped delivering.
    bool runScan(std::uint32_t low, std::uint32_t high, std::vector<TFoundStation> &found);
    void tellScan(std::uint32_t kHz, const std::vector<TFoundStation> *found);
    void end();
};
