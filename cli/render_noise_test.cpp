// varnel-tone render plays white and pink noise, not the silence a tone bank would give for
// those waveforms: the tool is run on noise settings and its sound files are read back.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/tone_definition.h"

namespace {

namespace fs = std::filesystem;

TEST(RenderNoise, WhiteAndPinkNoiseRenderAtTheirDuration)
{
    const char* pszBin = std::getenv("VT_TONE_BIN");
    ASSERT_NE(pszBin, nullptr) << "VT_TONE_BIN names the varnel-tone program";
    const fs::path dir = fs::temp_directory_path() / ("vt-render-noise-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::vector<double> rms;
    for (BYTE wf : {WF_WHITE_NOISE, WF_PINK_NOISE}) {
        ToneDefinition def;
        def.bWaveform = wf;
        def.wFlags = TDF_DURATION | TDF_STEREO | TDF_SWEEP;  // stereo and sweep mean nothing for noise
        def.dwDurationMs = 500;
        const fs::path settings = dir / "noise.tdf";
        const fs::path wav = dir / "noise.wav";
        std::ofstream(settings, std::ios::binary).write(reinterpret_cast<const char*>(&def), sizeof def);
        const std::string command = std::string("'") + pszBin + "' render '" + settings.string() + "' '" + wav.string() + "'";
        const int nStatus = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << command;

        SF_INFO info{};
        SNDFILE* pFile = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(info.frames, 22050);
        EXPECT_EQ(info.channels, 1);
        std::vector<short> samples(static_cast<std::size_t>(info.frames));
        EXPECT_EQ(sf_readf_short(pFile, samples.data(), info.frames), info.frames);
        sf_close(pFile);
        double dSum = 0.0;
        for (short s : samples)
            dSum += static_cast<double>(s) * s;
        rms.push_back(std::sqrt(dSum / static_cast<double>(samples.size())));
        EXPECT_GT(rms.back(), 1000.0) << "waveform " << int{wf} << " is (nearly) silent";
    }
    fs::remove_all(dir);
}

} // namespace
