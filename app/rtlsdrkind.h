#pragma once
// The RTL-SDR cards as a kind: the stick (on the USB bus, or the simulated one) and the rtl_tcp
// server, their arguments in RADIO, the de-emphasis of FMTUNER_DEEMPHASIS, the gain and frequency
// correction of FMTUNER_SDR_GAIN and FMTUNER_SDR_PPM, and what the user is told of them and of
// their sound.

#include <cards/rtlsdr/rtlsdrcard.h>
#include <radio/cardkind.h>

struct TProgramBackends;

class TRtlSdrKind final : public TCardKind
{
public:
    explicit TRtlSdrKind(const TProgramBackends &aBackends) : backends(aBackends) {}
    bool readSettings(std::string &refusal) override;
    TBackendOutcome openBackend(bool) override { return {}; }
    void appendCards(TCardList &list, bool usable) override;
    void explainFailure(std::vector<std::string> &lines, bool quiet) const override;
    void explainAfterRun(std::vector<std::string> &lines) const override;
    std::string usage() const override;
    std::vector<std::string> radioKeys() const override;

private:
    const TProgramBackends &backends;
    TRadioChoice stickChoice = radioNotSet;
    TStickTuning tuning;
    TRtlSdrCard *stick = nullptr;
    TRtlSdrCard *server = nullptr;
};
