/*
 * Answers a radio card's calls by passing them to a pipeline that detect builds and stop destroys.
 * Detect reads the environment, opens the source, adjusts it, obtains a sound output and starts
 * the pipeline, in that order. Without a pipeline the card still answers, with zeros, empty
 * strings or -1, and a frequency set then is only remembered. Loss flags are copied out when the
 * pipeline ends, so that they can still be asked for afterwards.
 */
#include <cards/rtlsdr/rtlsdrcard.h>

#include <cards/rtlsdr/sdrpipeline.h>
#include <cards/rtlsdr/tcpsource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

/// Signal strength: 0 at the floor, 100 from this far over it.
constexpr double fullStrengthDb = 40;

} // namespace

TRtlSdrCard::TRtlSdrCard(const char *aKey, TOpener aOpener, TChecker aChecker, bool aProbed)
    : key(aKey), opener(aOpener), checker(aChecker), probed(aProbed)
{
    // In kHz; both ends are accepted by setFrequency and also bound the band scan.
    minFreq = 87000;
    maxFreq = 108000;
    step = 50;
    port = 0;
}

// Defined here because destroying the unique_ptr needs the complete TSdrPipeline, which the header
// only declares.
TRtlSdrCard::~TRtlSdrCard()
{
    stop();
}

// The flags must be read before the reset destroys their source. A second call, such as the
// destructor's after an explicit stop, returns early and keeps the flags already saved.
void TRtlSdrCard::stop()
{
    if (!pipeline)
        return;
    pipeline->stop();
    wasLost = pipeline->sourceLost();
    wasStalled = pipeline->sourceStalled();
    wasSoundLost = pipeline->soundLost();
    pipeline.reset();
}

void TRtlSdrCard::mute()
{
    if (pipeline)
        pipeline->setMuted(true);
}

void TRtlSdrCard::unmute()
{
    if (pipeline)
        pipeline->setMuted(false);
}

// Returns -1 below the band and 1 above it, leaving the current frequency as it was: 86950 gives
// -1, while 87000 is taken.
int TRtlSdrCard::setFrequency(std::uint32_t kHz)
{
    if (kHz < minFreq)
        return -1;
    if (kHz > maxFreq)
        return 1;
    curFreq = kHz;
    if (pipeline)
        pipeline->tune(kHz);
    return 0;
}

int TRtlSdrCard::isTuned()
{
    // A frequency of 0 means that none has been set yet, so there is nothing to wait for.
    if (!pipeline || curFreq == 0)
        return 0;
    return pipeline->waitTuned() ? 1 : 0;
}

std::uint32_t TRtlSdrCard::frequency()
{
    return curFreq;
}

int TRtlSdrCard::detect()
{
    switch (argumentFromEnvironment(key, checker, radioArgument)) {
    case radioNotSet:
        if (!probed)
            return 1;
        // With RADIO unset, a probed card goes on to try opening a source.
        break;
    case radioOther:
        return 1;
    case radioRefused:
        argumentRefused = true;
        return 1;
    case radioNamed:
        break;
    }

    TSourceReport problem;
    std::unique_ptr<TIqSource> source = opener(radioArgument, problem);
    if (!source) {
        openProblem = problem;
        return 1;
    }
    // A refused adjustment is only noted; detection goes on.
    adjustRefused = !source->adjust(stickTuning);
    // The entry point has refused any other value before the card was asked.
    double deemphasis = 50;
    deemphasisFromEnvironment(deemphasis);
    std::unique_ptr<TSoundOutput> sound;
    // A preset output is moved into the pipeline, so FMTUNER_AUDIO is not read and noSound stays
    // false.
    if (presetSound) {
        sound = std::move(presetSound);
    } else {
        const char *audio = std::getenv("FMTUNER_AUDIO");
        sound = openSoundOutput(audio ? audio : "");
        noSound = !sound;
    }
    pipeline =
        std::make_unique<TSdrPipeline>(std::move(source), std::move(sound), deemphasis, clock);
    pipeline->start();
    return 0;
}

int TRtlSdrCard::signalStrength()
{
    if (!pipeline || curFreq == 0 || pipeline->sourceLost())
        return 0;
    const TSdrPipeline::TMeasured heard = pipeline->latest();
    if (!heard.current)
        return 0;
    // Scales linearly and drops the fraction: 10 dB gives 25, 12.5 dB gives 31, anything below 0
    // dB gives 0 and 40 dB or more gives 100.
    return int(std::clamp(heard.snrDb / fullStrengthDb * 100, 0.0, 100.0));
}

int TRtlSdrCard::stereo()
{
    if (!pipeline || pipeline->sourceLost())
        return 0;
    const TSdrPipeline::TMeasured heard = pipeline->latest();
    return heard.current && heard.stereo ? 1 : 0;
}

std::string TRtlSdrCard::rdsName()
{
    if (!pipeline || pipeline->sourceLost())
        return {};
    TSdrPipeline::TMeasured heard = pipeline->latest();
    return heard.current ? std::move(heard.name) : std::string();
}

std::string TRtlSdrCard::rdsText()
{
    if (!pipeline || pipeline->sourceLost())
        return {};
    TSdrPipeline::TMeasured heard = pipeline->latest();
    return heard.current ? std::move(heard.text) : std::string();
}

TRdsDetails TRtlSdrCard::rdsDetails()
{
    TRdsDetails out;
    if (pipeline && !pipeline->sourceLost()) {
        const TSdrPipeline::TMeasured heard = pipeline->latest();
        if (heard.current && curFreq != 0) {
            // Replaces the whole structure, so the stick's own fields have to be filled in after
            // it; they are reported even when nothing is being received.
            out = heard.details;
            out.hasSignalDb = true;
            out.signalDb = heard.snrDb;
        }
    }
    out.stick = true;
    out.autoGain = stickTuning.autoGain;
    out.gainTenthsDb = stickTuning.gainTenthsDb;
    out.ppm = stickTuning.ppm;
    out.tuningRefused = adjustRefused;
    return out;
}

int TRtlSdrCard::newsDescriptor()
{
    return pipeline && !pipeline->sourceLost() ? pipeline->newsDescriptor() : -1;
}

// Unlike newsDescriptor, this still asks the pipeline after the source is lost.
int TRtlSdrCard::takeNews()
{
    return pipeline && pipeline->takeNews() ? 1 : 0;
}

int TRtlSdrCard::startScan()
{
    if (!pipeline || pipeline->sourceLost() || !pipeline->startScan(minFreq, maxFreq))
        return -1;
    scanning = true;
    return 0;
}

int TRtlSdrCard::scanProgress(TScanProgress &progress)
{
    if (!pipeline || !scanning)
        return -1;
    const int state = pipeline->scanProgress(progress);
    // Only state 1 keeps the scan open. After any other state has been returned once, further
    // calls give -1 until a new scan starts.
    if (state != 1)
        scanning = false;
    return state;
}

void TRtlSdrCard::stopScan(TScanProgress &progress)
{
    // With no scan open, progress is left untouched.
    if (!pipeline || !scanning)
        return;
    scanning = false;
    pipeline->stopScan(progress);
}

int TRtlSdrCard::receivesRds()
{
    return pipeline && !pipeline->sourceLost() ? 1 : 0;
}

std::string TRtlSdrCard::description()
{
    const bool network = std::strcmp(key, "rtltcp") == 0;
    std::string text = network ? "rtl_tcp " + serverAddress(radioArgument)
                               : "RTL-SDR " + (radioArgument.empty() ? "0" : radioArgument);
    // The argument comes from the environment, so each byte outside printable ASCII becomes a
    // question mark; a two-byte UTF-8 letter turns into two.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return text;
}

int TRtlSdrCard::soundFailed()
{
    return soundMissing() || soundLost() ? 1 : 0;
}

bool TRtlSdrCard::lost() const
{
    return pipeline ? pipeline->sourceLost() : wasLost;
}

// Meaningful only when lost() is true, since it answers lost whenever the source has not stalled.
TSourceReport TRtlSdrCard::lostProblem() const
{
    return (pipeline ? pipeline->sourceStalled() : wasStalled) ? TSourceProblem::stalled
                                                               : TSourceProblem::lost;
}

bool TRtlSdrCard::soundLost() const
{
    return pipeline ? pipeline->soundLost() : wasSoundLost;
}

void TRtlSdrCard::useSound(std::unique_ptr<TSoundOutput> output)
{
    presetSound = std::move(output);
}

void TRtlSdrCard::useClock(TClock aClock)
{
    clock = std::move(aClock);
}
