#pragma once
// The V4L2 radio receiver as a kind: the device path RADIO gives, the receiver on the program's
// V4L2 device, and what the user is told when it cannot be had or goes away.

#include <cards/v4l2/v4l2card.h>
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
    void explainAfterRun(std::vector<std::string> &lines) const override;
    std::string usage() const override;

private:
    const TProgramBackends &backends;
    TRadioChoice choice = radioNotSet;
    TV4l2Card *receiver = nullptr;
};
