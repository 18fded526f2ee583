#include "tools/presets/Vst3PresetFile.h"

#include "processor/FactoryPresets.h"
#include "tools/files/OutputFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace glowstage
{

juce::String Vst3PresetFile::componentClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode)
{
    juce::String id;
    for (const auto word : { (juce::uint32) 0xABCDEF01, (juce::uint32) 0x9182FAEB, manufacturerCode, pluginCode })
        id << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
    return id;
}

juce::MemoryBlock Vst3PresetFile::componentState (const juce::MemoryBlock& chunk)
{
    // The framework keeps the host bypass in a value tree behind the chunk, found from the end
    // by its name, so that a reader that does not know it sees only trailing bytes.
    constexpr const char* privateDataName = "JUCEPrivateData";

    juce::MemoryOutputStream out;
    out.write (chunk.getData(), chunk.getSize());
    out.writeInt64 (0);
    const auto treeStart = out.getDataSize();

    juce::ValueTree privateData (privateDataName);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (out);

    out.writeInt64 ((juce::int64) (out.getDataSize() - treeStart));
    out.write (privateDataName, std::strlen (privateDataName));
    return out.getMemoryBlock();
}

juce::MemoryBlock Vst3PresetFile::build (const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert (classId.length() == 32);

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), 32);
    const auto listOffset = (juce::int64) headerSize + (juce::int64) componentState.getSize();
    out.writeInt64 (listOffset);

    out.write (componentState.getData(), componentState.getSize());

    struct Entry
    {
        const char* id;
        juce::int64 offset, size;
    };
    const Entry entries[] {
        { "Comp", headerSize, (juce::int64) componentState.getSize() },
        { "Cont", listOffset, 0 },
    };

    out.write ("List", 4);
    out.writeInt ((int) std::size (entries));
    for (const auto& entry : entries)
    {
        out.write (entry.id, 4);
        out.writeInt64 (entry.offset);
        out.writeInt64 (entry.size);
    }

    return out.getMemoryBlock();
}

juce::String Vst3PresetFile::writeAll (const juce::File& folder, const juce::String& classId)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return folder.getFullPathName() + ": cannot create the folder";

    for (const auto& preset : FactoryPresets::all())
    {
        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto data = build (classId, componentState (FactoryPresets::stateChunk (preset)));
        if (const auto problem = OutputFile::writeWhole (file, data.getData(), data.getSize()); problem.isNotEmpty())
            return problem;
    }

    return {};
}

} // namespace glowstage
