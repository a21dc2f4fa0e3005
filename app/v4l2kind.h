#pragma once
// The V4L2 radio receiver as a kind: the device path RADIO gives, the receiver on the program's
// V4L2 device, the sound the tuner plays for a receiver without a line out (FMTUNER_V4L2_AUDIO),
// and what the user is told when it cannot be had or goes away.

#include <cards/v4l2/v4l2card.h>
#include <cards/v4l2/v4l2sound.h>
#include <radio/cardkind.h>

struct TProgramBackends;

class TV4l2Kind final : public TCardKind
{
public:
    explicit TV4l2Kind(const TProgramBackends &aBackends) : backends(aBackends) {}
    bool readSettings(std::string &refusal) override;
    TBackendOutcome openBackend(bool) override { return {}; }
    void appendCards(TCardList &list, bool usable) override;
    void explainFailure(std::vector<std::string> &lines, bool quiet) const override;
    void startRun() override;
    void endRun() override;
    void explainAfterRun(std::vector<std::string> &lines) const override;
    std::string usage() const override;
    std::vector<std::string> radioKeys() const override;

private:
    const TProgramBackends &backends;
    TRadioChoice choice = radioNotSet;
    TV4l2Card *receiver = nullptr;
    std::unique_ptr<TV4l2Sound> sound;
};
