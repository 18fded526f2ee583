/*
 * Drives each plug-in library through the plain LV2 C interface: descriptor, instantiate,
 * connect_port, activate, run, deactivate, cleanup. Lv2PortLayout gives the port numbers and
 * default values, and the ports point into two arrays, audio and controls, which the test rewrites
 * between blocks and which must stay in place until cleanup. A RealtimeGuard that lives only
 * around each run() supplies the counts, which are summed over the blocks and checked at the end.
 * The test exists only where the build defines GLOWSTAGE_LV2_LIBRARY.
 */
#include "processor/Lv2PortLayout.h"
#include "tests/support/Noise.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <dlfcn.h>
#include <map>
#include <string>
#include <vector>

// The built LV2 library, loaded as a host loads it: its run() allocates nothing and locks
// nothing, whatever the host does between blocks (ports moved, bad values, a block longer than
// announced, the enabled and free-wheeling ports), in the stereo and the mono plug-in.

#ifdef GLOWSTAGE_LV2_LIBRARY

using glowstage::Lv2PortLayout;
using glowstage::parameterTable;
using testing_support::RealtimeGuard;

namespace
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        // Numbers start at 1 because LV2 reserves 0 for no URID. emplace leaves an existing entry
        // alone, so the first URI gets 1, the second 2, and asking for the first again still gives
        // 1.
        return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second;
    }
};

struct Lv2RunCase
{
    const char* name;
    const char* library;
    int channels;
};
} // namespace

class Lv2RunRealtime : public ::testing::TestWithParam<Lv2RunCase>
{};

TEST_P (Lv2RunRealtime, RunNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    // RTLD_LOCAL keeps one library's symbols from being used to resolve the other's when both are
    // loaded in this process.
    void* library = dlopen (c.library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    auto* descriptorOf = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* descriptor = descriptorOf (0);
    ASSERT_NE (descriptor, nullptr);

    UridMap ids;
    LV2_URID_Map map { &ids, UridMap::map };
    int32_t maxBlock = 256;
    // The keys go through the same table that the map feature hands to the plug-in, so both sides
    // get the same numbers. The zeroed entry ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&ids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), UridMap::map (&ids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map }, optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, nullptr };

    LV2_Handle instance = nullptr;
    {
        // The control case: the hooks see what the library allocates.
        RealtimeGuard guard;
        // Creating an instance has to allocate; a count of zero here would make the zeros expected
        // of run() worthless.
        instance = descriptor->instantiate (descriptor, 48000.0, "", features);
        ASSERT_GT (guard.allocations(), 0u) << "the hooks do not see the library's allocations";
    }
    ASSERT_NE (instance, nullptr);

    const Lv2PortLayout layout (c.channels);
    constexpr int longest = 1000; // longer than the block length announced
    // Channels 0 and 1 are inputs, 2 and 3 outputs; the mono plug-in uses 0 and 2. Each holds the
    // longest block.
    std::vector<std::vector<float>> audio (4, std::vector<float> (longest));
    // Sized once and never resized, since the ports keep pointers to its elements.
    std::vector<float> controls (layout.numPorts(), 0.0f);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        descriptor->connect_port (instance, layout.audioInput (ch), audio[static_cast<size_t> (ch)].data());
        descriptor->connect_port (instance, layout.audioOutput (ch), audio[static_cast<size_t> (2 + ch)].data());
    }
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        controls[layout.parameter (i)] = Lv2PortLayout::defaultPortValue (i);
        descriptor->connect_port (instance, layout.parameter (i), &controls[layout.parameter (i)]);
    }
    for (int r = 0; r < Lv2PortLayout::numReadOuts; ++r)
        descriptor->connect_port (instance, layout.readOut (r), &controls[layout.readOut (r)]);
    controls[layout.enabled()] = 1.0f;
    for (const auto port : { layout.latency(), layout.freeWheeling(), layout.enabled() })
        descriptor->connect_port (instance, port, &controls[port]);
    descriptor->activate (instance);

    size_t allocations = 0, locks = 0;
    testing_support::Noise noise (1);
    for (int block = 0; block < 24; ++block)
    {
        for (auto& channel : audio)
            for (auto& sample : channel)
                sample = 0.5f * noise.next();

        // The host moves ports between blocks, as automation does.
        const auto at = [&] (size_t i) -> float& { return controls[layout.parameter (i)]; };
        // The periods below differ so that conditions meet in changing combinations: block 14 has
        // the highest drive, enabled off and free-wheeling on, while block 20 has the bypass state
        // at 0 and free-wheeling on. The NaN comes once, in block 9.
        at (glowstage::ubIndex) = 150.0f + 5.0f * static_cast<float> (block);
        at (glowstage::ra1Index) = 10.0f + static_cast<float> (block);
        at (glowstage::driveIndex) = static_cast<float> (block % 15);
        at (glowstage::bypassStateIndex) = block % 7 == 6 ? 0.0f : 1.0f;
        at (glowstage::cinIndex) = block == 9 ? std::nanf ("") : 4.7f;
        controls[layout.enabled()] = block % 5 == 4 ? 0.0f : 1.0f;
        controls[layout.freeWheeling()] = block % 3 == 2 ? 1.0f : 0.0f;
        // Every fourth block runs 1000 samples against the 256 announced; the others stay within 1
        // to 256, for example 1 for block 0, 38 for block 1 and 41 for block 8.
        const uint32_t length = block % 4 == 3 ? longest : static_cast<uint32_t> (1 + (block * 37) % 256);

        // Created after the noise and the port values are written, so that only run() is counted.
        RealtimeGuard guard;
        descriptor->run (instance, length);
        allocations += guard.allocations();
        locks += guard.locks();
    }

    // The outputs were refilled with noise before each block, so this sees the last one, block 23,
    // which ran the full 1000 samples. A NaN from block 9 still lingering in the plug-in's state
    // would show here.
    for (int ch = 0; ch < c.channels; ++ch)
        for (const auto sample : audio[static_cast<size_t> (2 + ch)])
            ASSERT_TRUE (std::isfinite (sample));
    // EXPECT rather than ASSERT, so that both counts are reported and the instance is still
    // cleaned up.
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);

    descriptor->deactivate (instance);
    descriptor->cleanup (instance);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2RunRealtime,
                          ::testing::Values (Lv2RunCase { "stereo", GLOWSTAGE_LV2_LIBRARY, 2 },
                                             Lv2RunCase { "mono", GLOWSTAGE_LV2_MONO_LIBRARY, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

#endif
