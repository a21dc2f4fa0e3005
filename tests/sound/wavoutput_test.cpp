// The WAV file the sound can be written to, named by the user: a file made whole from the
// first write, and places that are no file refused at once, never waited on.

#include <sound/wavoutput.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// A directory for one test, removed with its contents at the end. The path is empty if it could
// not be made, so tests assert on it before use.
struct TTempDir {
    std::string path;
    TTempDir()
    {
        // A writable array, as mkdtemp puts the final name over the X's.
        char name[] = "/tmp/fmtuner-wav-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavOutput, AFileGetsAWholeWavFromTheFirstWrite)
{
    TTempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/sound.wav";
    {
        auto out = TWavOutput::create(path);
        ASSERT_NE(out, nullptr);
        const std::int16_t frames[4] = {1, -1, 0x1234, -0x1234};
        // The count is in stereo frames: four samples make 2 frames, or 8 bytes after the 44-byte
        // header.
        out->write(frames, 2);
        EXPECT_FALSE(out->failed());
        // Read while the output still exists, so the header's length must already be right.
        const std::string wav = contents(path);
        ASSERT_EQ(wav.size(), 44u + 8u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(std::uint8_t(wav[40]), 8u); // the data chunk's length
        // Samples are little-endian: 1 is 01 00 and -1 is ff ff. The explicit length keeps the
        // zero byte from ending the string.
        EXPECT_EQ(wav.substr(44, 4), std::string("\x01\x00\xff\xff", 4));
    }
    EXPECT_EQ(contents(path).size(), 44u + 8u);
}

TEST(WavOutput, WhatIsNoFileIsRefusedAtOnce)
{
    TTempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/fifo";
    // Opening a FIFO for writing normally blocks until a reader comes, so a create that waited
    // would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char *what;
        std::string path;
    } cases[] = {
        {"a FIFO no one reads", fifo},
        {"a directory", dir.path},
        {"a file in a directory that is not there", dir.path + "/none/sound.wav"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TWavOutput::create(c.path), nullptr) << c.what;
}

} // namespace
