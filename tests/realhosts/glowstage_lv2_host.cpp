// A small LV2 host for tests: runs a WAV file through an LV2 plug-in with given parameter
// values, and saves or restores the plug-in's state.

#include "tests/realhosts/Lv2TestHost.h"
#include "tests/realhosts/WavFile.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
const char* usage =
    "usage: glowstage_lv2_host [--uri URI] --in IN.wav [--out OUT.wav] [--block N] [--host-like HOST]\n"
    "                          [--control SYMBOL=VALUE]... [--fit-channels] [--passes N]\n"
    "                          [--restore-state FILE] [--preset URI] [--save-state FILE]\n"
    "       glowstage_lv2_host [--uri URI] --list-presets\n"
    "Prints 'latency V', 'parameter SYMBOL' for each control input no host designation claims,\n"
    "and 'output SYMBOL V' for each output control but latency after the last block;\n"
    "--list-presets prints 'preset URI LABEL' for each preset. --host-like lv2file or audacity\n"
    "gives the plug-in the features and options that host gives (lv2file: no block lengths,\n"
    "nothing bounded; audacity: block lengths as atom:Int eight bytes wide).\n"
    "--fit-channels repeats the clip's first channel for any further input the plug-in has;\n"
    "--passes runs the clip N times on (the output is the last pass) and prints\n"
    "'ns-per-channel-sample T', the median pass's time in the plug-in's run calls.\n";

std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary);
    out << text;
    if (! out)
        throw std::runtime_error ("cannot write " + path);
}

float parseFloat (const std::string& text)
{
    char* end = nullptr;
    const float v = std::strtof (text.c_str(), &end);
    if (text.empty() || *end != '\0')
        throw std::runtime_error ("not a number: " + text);
    return v;
}

int run (int argc, char** argv)
{
    std::string uri = GLOWSTAGE_LV2_URI, in, out, saveTo, restoreFrom, preset;
    bool listPresets = false, fitChannels = false;
    int block = 512, passes = 0;
    std::vector<std::pair<std::string, float>> controls;
    auto style = Lv2TestHost::Style::plain;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&] {
            if (i + 1 >= argc)
                throw std::runtime_error (arg + " needs a value");
            return std::string (argv[++i]);
        };

        if (arg == "--uri") uri = next();
        else if (arg == "--in") in = next();
        else if (arg == "--out") out = next();
        else if (arg == "--save-state") saveTo = next();
        else if (arg == "--restore-state") restoreFrom = next();
        else if (arg == "--preset") preset = next();
        else if (arg == "--list-presets") listPresets = true;
        else if (arg == "--block") block = static_cast<int> (parseFloat (next()));
        else if (arg == "--passes") passes = static_cast<int> (parseFloat (next()));
        else if (arg == "--fit-channels") fitChannels = true;
        else if (arg == "--host-like")
        {
            const auto host = next();
            if (host != "lv2file" && host != "audacity")
                throw std::runtime_error ("--host-like takes lv2file or audacity");
            style = host == "lv2file" ? Lv2TestHost::Style::lv2file : Lv2TestHost::Style::audacity;
        }
        else if (arg == "--control")
        {
            const auto assignment = next();
            const auto eq = assignment.find ('=');
            if (eq == std::string::npos || eq == 0)
                throw std::runtime_error (arg + " needs NAME=VALUE, got " + assignment);
            controls.emplace_back (assignment.substr (0, eq), parseFloat (assignment.substr (eq + 1)));
        }
        else if (arg == "--help")
        {
            std::cout << usage;
            return 0;
        }
        else
            throw std::runtime_error ("unknown argument " + arg);
    }

    if (listPresets)
    {
        Lv2TestHost host (uri);
        for (const auto& entry : host.presets())
            std::cout << "preset " << entry.uri << " " << entry.label << "\n";
        return 0;
    }

    if (in.empty())
        throw std::runtime_error ("--in is required");

    if (block <= 0 || block > 1 << 20)
        throw std::runtime_error ("--block must be between 1 and 1048576");

    if (passes < 0 || passes > 10000)
        throw std::runtime_error ("--passes must be between 0 and 10000");

    auto input = WavFile::read (in);
    Lv2TestHost host (uri);
    host.instantiate (input.sampleRate, block, style);

    if (fitChannels && ! input.channels.empty())
        input.channels.resize (static_cast<size_t> (host.numAudioInputs()), input.channels.front());

    if (input.channels.size() != static_cast<size_t> (host.numAudioInputs()))
        throw std::runtime_error (in + " has " + std::to_string (input.channels.size()) + " channels, the plug-in takes "
                                  + std::to_string (host.numAudioInputs()));

    if (! restoreFrom.empty())
        host.restoreState (readText (restoreFrom));

    if (! preset.empty())
        host.applyPreset (preset);

    for (const auto& [symbol, value] : controls)
        host.setControl (symbol, value);

    WavFile output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (static_cast<size_t> (host.numAudioOutputs()), std::vector<float> (static_cast<size_t> (input.numSamples())));

    std::vector<const float*> inPointers (input.channels.size());
    std::vector<float*> outPointers (output.channels.size());

    std::vector<double> passSeconds;
    for (int pass = 0; pass < std::max (1, passes); ++pass)
    {
        double seconds = 0.0;
        for (int done = 0; done < input.numSamples(); done += block)
        {
            const int count = std::min (block, input.numSamples() - done);
            for (size_t channel = 0; channel < inPointers.size(); ++channel)
                inPointers[channel] = input.channels[channel].data() + done;
            for (size_t channel = 0; channel < outPointers.size(); ++channel)
                outPointers[channel] = output.channels[channel].data() + done;
            const auto start = std::chrono::steady_clock::now();
            host.run (inPointers.data(), outPointers.data(), count);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        passSeconds.push_back (seconds);
    }

    if (! out.empty())
        output.write (out);

    if (! saveTo.empty())
        writeText (saveTo, host.saveState());

    if (passes > 0)
    {
        std::sort (passSeconds.begin(), passSeconds.end());
        const double channelSamples = static_cast<double> (input.numSamples()) * std::max (1, host.numAudioOutputs());
        std::cout << "ns-per-channel-sample " << passSeconds[passSeconds.size() / 2] * 1e9 / channelSamples << "\n";
    }

    std::cout << "latency " << host.latency() << "\n";
    for (const auto& symbol : host.parameterSymbols())
        std::cout << "parameter " << symbol << "\n";
    std::cout.precision (9);
    for (const auto& [symbol, value] : host.outputValues())
        std::cout << "output " << symbol << " " << value << "\n";

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "glowstage_lv2_host: " << e.what() << "\n";
        return 1;
    }
}
