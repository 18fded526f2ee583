#include "processor/SettingsChunk.h"

#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/QualityOversampler.h"
#include "processor/SettingsXmlReader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace glowstage;

namespace
{
constexpr uint32_t magicNumber = 0x21324356;
constexpr const char* tagName = "GLOWSTAGESETTINGS";
constexpr size_t headerSize = 8;

uint32_t readLittleEndian (const unsigned char* bytes) noexcept
{
    return static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8)
           | (static_cast<uint32_t> (bytes[2]) << 16) | (static_cast<uint32_t> (bytes[3]) << 24);
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Beyond the float range the conversion would be undefined. A number written in the text is
// finite however long it is, so it saturates to the largest float, which the parameter then
// clamps to its range end (the parameters ignore a non-finite value).
float toFloat (double value) noexcept
{
    constexpr auto largest = std::numeric_limits<float>::max();

    if (std::abs (value) > static_cast<double> (largest))
        return value > 0 ? largest : -largest;

    return static_cast<float> (value);
}

std::optional<SettingsXmlReader::Element> readElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < static_cast<int> (headerSize) + 1)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (readLittleEndian (bytes) != magicNumber)
        return std::nullopt;

    const auto lengthWord = readLittleEndian (bytes + 4);

    // The length is a signed word: 0 and negative lengths are refused.
    if (lengthWord == 0 || lengthWord > static_cast<uint32_t> (std::numeric_limits<int32_t>::max()))
        return std::nullopt;

    const auto available = static_cast<size_t> (sizeInBytes) - headerSize;
    std::string_view text (reinterpret_cast<const char*> (bytes + headerSize),
                           std::min (static_cast<size_t> (lengthWord), available));
    text = text.substr (0, text.find ('\0'));

    auto root = SettingsXmlReader::readRootElement (text);

    if (! root || ! SettingsXmlReader::equalsIgnoringAsciiCase (root->tagName, tagName))
        return std::nullopt;

    return root;
}

// A factor's text is its whole number; anything else gives the fallback.
int readFactor (const SettingsXmlReader::Element& root, const char* name, int fallback)
{
    const auto* text = root.find (name);
    if (text == nullptr)
        return fallback;

    // Compared as a double: a huge or fractional text never reaches an integer conversion.
    const double value = SettingsChunk::parseValue (*text);
    for (const int factor : QualityOversampler::factors)
        if (value == static_cast<double> (factor))
            return factor;

    return fallback;
}
} // namespace

//==============================================================================
void SettingsChunk::write (const GlowstageAudioProcessor& processor, juce::MemoryBlock& destData)
{
    juce::XmlElement xml (tagName);
    xml.setAttribute (parameterTable[bypassStateIndex].attribute, processor.bypassState->get() ? 1 : 0);

    const auto& parameters = processor.floatParameters;

    for (size_t i = 0; i < parameters.size(); ++i)
        xml.setAttribute (parameterTable[i + 1].attribute,
                          juce::String (formatValue (static_cast<double> (parameters[i]->get()))));

    if (processor.getQuality() != 1)
        xml.setAttribute (qualityAttribute, processor.getQuality());
    if (processor.getRenderQuality() != 0)
        xml.setAttribute (renderQualityAttribute, processor.getRenderQuality());

    // Magic number, length word, the declaration, one space, the element on one line, a zero
    // byte; the block is trimmed to the chunk.
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

void SettingsChunk::read (GlowstageAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto contents = parse (data, sizeInBytes);
    if (! contents)
        return;

    // A parameter the chunk leaves out keeps its value: assigning that value again would send nothing.
    if (const auto& value = (*contents)[bypassStateIndex])
        *processor.bypassState = *value != 0.0;

    const auto& parameters = processor.floatParameters;

    for (size_t i = 0; i < parameters.size(); ++i)
        if (const auto& value = (*contents)[i + 1])
            *parameters[i] = toFloat (*value);

    // A factory preset, as a host loads it from the preset's file, keeps the quality.
    if (const auto qualities = parseQualities (data, sizeInBytes); qualities && ! FactoryPresets::isStateChunk (data, sizeInBytes))
    {
        processor.setQuality (qualities->realtime);
        processor.setRenderQuality (qualities->render);
    }
}

std::optional<SettingsChunk::Qualities> SettingsChunk::parseQualities (const void* data, int sizeInBytes)
{
    const auto root = readElement (data, sizeInBytes);
    if (! root)
        return std::nullopt;

    Qualities qualities;
    qualities.realtime = readFactor (*root, qualityAttribute, 1);
    qualities.render = readFactor (*root, renderQualityAttribute, 0);
    return qualities;
}

std::optional<SettingsChunk::Contents> SettingsChunk::parse (const void* data, int sizeInBytes)
{
    const auto root = readElement (data, sizeInBytes);
    if (! root)
        return std::nullopt;

    Contents contents;

    if (const auto* switchText = root->find (parameterTable[bypassStateIndex].attribute))
        contents[bypassStateIndex] = parseSwitch (*switchText) ? 1.0 : 0.0;

    for (size_t i = 1; i < parameterTable.size(); ++i)
        if (const auto* valueText = root->find (parameterTable[i].attribute))
            contents[i] = parseValue (*valueText);

    return contents;
}

//==============================================================================
std::string SettingsChunk::formatValue (double value)
{
    if (! std::isfinite (value) || value == 0.0)
        return "0.0";

    const double magnitude = std::abs (value);
    const bool scientific = magnitude >= 1.0e6 || magnitude <= 1.0e-5;
    const std::string sign = value < 0 ? "-" : "";

    if (! scientific && value == std::trunc (value))
    {
        char whole[32];
        const auto end = std::to_chars (whole, whole + sizeof (whole), value, std::chars_format::fixed, 1).ptr;
        return std::string (whole, end);
    }

    // d.ddddde-XX with 16 significant digits, or 17 when 16 do not read back.
    char buffer[64];
    char* end = buffer;

    for (int digits = 16; digits <= 17; ++digits)
    {
        end = std::to_chars (buffer, buffer + sizeof (buffer), magnitude, std::chars_format::scientific, digits - 1).ptr;

        if (parseValue (std::string_view (buffer, static_cast<size_t> (end - buffer))) == magnitude)
            break;
    }

    const std::string_view text (buffer, static_cast<size_t> (end - buffer));
    const auto e = text.find ('e');
    std::string mantissa = std::string (1, text[0]) + std::string (text.substr (2, e - 2));

    const auto exponentText = text.substr (text[e + 1] == '+' ? e + 2 : e + 1);
    int exponent = 0;
    std::from_chars (exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    if (scientific)
        return sign + mantissa.substr (0, 1) + "." + (mantissa.size() > 1 ? mantissa.substr (1) : "0")
               + "e" + std::to_string (exponent);

    if (exponent < 0)
        return sign + "0." + std::string (static_cast<size_t> (-exponent - 1), '0') + mantissa;

    const auto integerDigits = static_cast<size_t> (exponent) + 1;

    if (mantissa.size() < integerDigits)
        mantissa.append (integerDigits - mantissa.size(), '0');

    const auto fraction = mantissa.substr (integerDigits);
    return sign + mantissa.substr (0, integerDigits) + "." + (fraction.empty() ? "0" : fraction);
}

double SettingsChunk::parseValue (std::string_view text)
{
    size_t i = 0;

    while (i < text.size() && isSpace (text[i]))
        ++i;

    bool negative = false;

    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // The mantissa: digits with at most one point, at least one digit. The decimal magnitude of
    // its first non-zero digit tells overflow from underflow when the value is out of range.
    const size_t mantissaStart = i;
    long long integerDigits = 0, fractionDigits = 0;
    long long firstNonZeroInteger = -1, firstNonZeroFraction = -1;
    bool seenPoint = false;

    for (; i < text.size(); ++i)
    {
        const char c = text[i];

        if (isDigit (c))
        {
            if (seenPoint)
            {
                if (c != '0' && firstNonZeroInteger < 0 && firstNonZeroFraction < 0)
                    firstNonZeroFraction = fractionDigits;

                ++fractionDigits;
            }
            else
            {
                if (c != '0' && firstNonZeroInteger < 0)
                    firstNonZeroInteger = integerDigits;

                ++integerDigits;
            }
        }
        else if (c == '.' && ! seenPoint)
        {
            seenPoint = true;
        }
        else
        {
            break;
        }
    }

    if (integerDigits + fractionDigits == 0)
        return 0.0;

    const long long firstDigitMagnitude = firstNonZeroInteger >= 0 ? integerDigits - 1 - firstNonZeroInteger
                                                                   : -(firstNonZeroFraction + 1);

    const auto mantissa = text.substr (mantissaStart, i - mantissaStart);

    // The exponent, saturated far beyond the double range so it cannot overflow.
    long long exponent = 0;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        bool negativeExponent = false;

        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';

        if (j < text.size() && isDigit (text[j]))
        {
            for (; j < text.size() && isDigit (text[j]); ++j)
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[j] - '0');

            if (negativeExponent)
                exponent = -exponent;
        }
    }

    std::string canonical (mantissa);
    canonical += 'e';
    canonical += std::to_string (exponent);

    double value = 0.0;
    const auto result = std::from_chars (canonical.data(), canonical.data() + canonical.size(), value,
                                         std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
        value = (firstDigitMagnitude + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;

    return negative ? -value : value;
}

bool SettingsChunk::parseSwitch (std::string_view text)
{
    size_t i = 0;

    while (i < text.size() && isSpace (text[i]))
        ++i;

    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;

    for (; i < text.size() && isDigit (text[i]); ++i)
        if (text[i] != '0')
            return true;

    return false;
}
