#pragma once
// The four port cards as a kind: the ports RADIO asks for, the port backend opened for them
// alone, the drivers, and what the user is told when the ports cannot be had.

#include <cards/port/portbackend.h>
#include <cards/port/portcards.h>
#include <radio/cardkind.h>

struct TProgramBackends;

/// What the user is told when the port backend is not ready: one line (UTF-8) without the
/// program's name or a line end; empty for a ready backend.
std::string portReason(const TPortReport &report);

class TPortKind final : public TCardKind
{
public:
    explicit TPortKind(const TProgramBackends &aBackends) : backends(aBackends) {}
    bool readSettings(std::string &refusal) override;
    TBackendOutcome openBackend(bool nothingToOpen) override;
    void appendCards(TCardList &list, bool usable) override;
    void explainFailure(std::vector<std::string> &lines, bool quiet) const override;
    void explainAfterRun(std::vector<std::string> &) const override {}
    std::string usage() const override;
    std::vector<std::string> radioKeys() const override;

private:
    const TProgramBackends &backends;
    TRadioPorts choice;
    TPortReport backend;
};
