#pragma once
// Sound into a WAV file: 48 kHz, 16-bit, stereo; the header's lengths are kept up to date after
// every write, so the file is whole however the program ends.

#include <sound/soundoutput.h>

#include <cstdio>

class TWavOutput final : public TSoundOutput
{
public:
    /// Null when the file cannot be created.
    static std::unique_ptr<TWavOutput> create(const std::string &path);
    ~TWavOutput() override;

    void write(const std::int16_t *frames, std::size_t count) override;
    bool failed() const override { return broken; }

private:
    explicit TWavOutput(std::FILE *aFile) : file(aFile) {}
    std::FILE *file;
    std::uint32_t dataBytes = 0;
    bool broken = false;
    void writeHeader();
};
