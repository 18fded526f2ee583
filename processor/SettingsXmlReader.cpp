#include "processor/SettingsXmlReader.h"

#include <cstdint>
#include <utility>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isAsciiLetterOrDigit (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Names as the framework's parser takes them; any byte of a multi-byte UTF-8 sequence counts
// as a name character, so non-ASCII names are read whole.
bool isNameChar (char c) noexcept
{
    return isAsciiLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'
           || static_cast<unsigned char> (c) >= 0x80;
}

char toLowerAscii (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

void appendUtf8 (std::string& out, uint32_t codePoint)
{
    if (codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        codePoint = 0xfffd;

    if (codePoint < 0x80)
    {
        out += static_cast<char> (codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char> (0xc0 | (codePoint >> 6));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char> (0xe0 | (codePoint >> 12));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (codePoint >> 18));
        out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
}

class Cursor
{
public:
    explicit Cursor (std::string_view t) noexcept : text (t) {}

    // clang-format off
    bool atEnd() const noexcept                 { return pos >= text.size(); }
    char peek (size_t ahead = 0) const noexcept { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    void advance (size_t n = 1) noexcept        { pos = pos + n < text.size() ? pos + n : text.size(); }
    // clang-format on

    bool startsWith (std::string_view prefix) const noexcept
    {
        return text.substr (pos).substr (0, prefix.size()) == prefix;
    }

    /** Moves past the next occurrence of the terminator; false if there is none. */
    bool skipPast (std::string_view terminator) noexcept
    {
        const auto found = text.find (terminator, pos);

        if (found == std::string_view::npos)
        {
            pos = text.size();
            return false;
        }

        pos = found + terminator.size();
        return true;
    }

    bool skipTo (char c) noexcept
    {
        const auto found = text.find (c, pos);
        pos = found == std::string_view::npos ? text.size() : found;
        return found != std::string_view::npos;
    }

    void skipSpaces() noexcept
    {
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
    }

    std::string_view readName() noexcept
    {
        const auto start = pos;

        while (! atEnd() && isNameChar (text[pos]))
            ++pos;

        return text.substr (start, pos - start);
    }

    /** Comments and processing instructions between markup; false if one is unterminated. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                advance (4);
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                advance (2);
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** A DOCTYPE, skipped as the framework does: up to the '>' that balances its '<'. */
    bool skipDoctype() noexcept
    {
        if (! startsWith ("<!DOCTYPE"))
            return true;

        advance (9);

        for (size_t depth = 1; depth > 0; ++pos)
        {
            if (atEnd())
                return false;

            if (text[pos] == '<')
                ++depth;
            else if (text[pos] == '>')
                --depth;
        }

        return true;
    }

    /** A quoted attribute value with its character references expanded; the cursor is on the quote. */
    bool readQuoted (std::string& value)
    {
        const char quote = peek();
        advance();

        while (! atEnd())
        {
            const char c = text[pos];

            if (c == quote)
            {
                advance();
                return true;
            }

            if (c == '&')
                readReference (value);
            else
            {
                value += c;
                advance();
            }
        }

        return false;
    }

    bool skipQuoted() noexcept
    {
        const char quote = peek();
        advance();

        if (! skipTo (quote))
            return false;

        advance();
        return true;
    }

private:
    // Predefined entities (letter case ignored, as the framework does) and numeric character
    // references; anything else stays as it stands.
    void readReference (std::string& value)
    {
        // clang-format off
        static constexpr struct { std::string_view name; char c; } predefined[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };
        // clang-format on

        const auto rest = text.substr (pos + 1);

        for (const auto& entity : predefined)
        {
            if (rest.size() >= entity.name.size() && SettingsXmlReader::equalsIgnoringAsciiCase (rest.substr (0, entity.name.size()), entity.name))
            {
                value += entity.c;
                advance (1 + entity.name.size());
                return;
            }
        }

        if (! rest.empty() && rest[0] == '#')
        {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            size_t i = hex ? 2 : 1;
            uint32_t codePoint = 0;
            size_t digits = 0;

            for (; i < rest.size() && digits < 9; ++i, ++digits)
            {
                const char c = rest[i];
                int d = -1;

                // clang-format off
                if (c >= '0' && c <= '9')                d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')    d = c - 'A' + 10;
                // clang-format on

                if (d < 0)
                    break;

                codePoint = codePoint * (hex ? 16u : 10u) + static_cast<uint32_t> (d);
            }

            if (digits > 0 && i < rest.size() && rest[i] == ';')
            {
                appendUtf8 (value, codePoint);
                advance (1 + i + 1);
                return;
            }
        }

        value += '&';
        advance();
    }

    std::string_view text;
    size_t pos = 0;
};

enum class TagEnd
{
    broken,
    selfClosed,
    opened
};

/** The attributes of a start tag whose name has been read, up to and past its "/>" or '>'.
        They are kept in `attributes` if given, else only checked for form and skipped. */
TagEnd readAttributes (Cursor& in, std::vector<SettingsXmlReader::Attribute>* attributes)
{
    for (;;)
    {
        in.skipSpaces();

        if (in.startsWith ("/>"))
        {
            in.advance (2);
            return TagEnd::selfClosed;
        }

        if (in.peek() == '>')
        {
            in.advance();
            return TagEnd::opened;
        }

        SettingsXmlReader::Attribute attribute;
        attribute.name = std::string (in.readName());
        if (attribute.name.empty())
            return TagEnd::broken;

        in.skipSpaces();
        if (in.peek() != '=')
            return TagEnd::broken;

        in.advance();
        in.skipSpaces();
        if (in.peek() != '"' && in.peek() != '\'')
            return TagEnd::broken;
        if (! (attributes != nullptr ? in.readQuoted (attribute.value) : in.skipQuoted()))
            return TagEnd::broken;

        if (attributes != nullptr)
            attributes->push_back (std::move (attribute));
    }
}

/** Skips the content of the root element up to its end tag, keeping only a depth count. */
bool skipContent (Cursor& in)
{
    for (size_t depth = 1; depth > 0;)
    {
        if (! in.skipTo ('<'))
            return false;

        if (in.startsWith ("<!--"))
        {
            in.advance (4);
            if (! in.skipPast ("-->"))
                return false;
        }
        else if (in.startsWith ("<![CDATA["))
        {
            in.advance (9);
            if (! in.skipPast ("]]>"))
                return false;
        }
        else if (in.startsWith ("<?"))
        {
            in.advance (2);
            if (! in.skipPast ("?>"))
                return false;
        }
        else if (in.startsWith ("</"))
        {
            if (! in.skipPast (">"))
                return false;
            --depth;
        }
        else
        {
            in.advance();
            in.skipSpaces();

            if (in.readName().empty())
                return false;

            const auto end = readAttributes (in, nullptr);
            if (end == TagEnd::broken)
                return false;
            if (end == TagEnd::opened)
                ++depth;
        }
    }

    return true;
}
} // namespace

const std::string* SettingsXmlReader::Element::find (std::string_view name) const
{
    for (const auto& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;

    return nullptr;
}

std::optional<SettingsXmlReader::Element> SettingsXmlReader::readRootElement (std::string_view text)
{
    Cursor in (text);

    if (! in.skipMisc() || ! in.skipDoctype() || ! in.skipMisc() || in.peek() != '<')
        return std::nullopt;

    in.advance();
    in.skipSpaces();

    Element element;
    element.tagName = std::string (in.readName());

    if (element.tagName.empty())
        return std::nullopt;

    // clang-format off
    switch (readAttributes (in, &element.attributes))
    {
        case TagEnd::selfClosed: return element;
        case TagEnd::opened:     return skipContent (in) ? std::optional<Element> (std::move (element)) : std::nullopt;
        case TagEnd::broken:     break;
    }
    // clang-format on
    return std::nullopt;
}

bool SettingsXmlReader::equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii (a[i]) != toLowerAscii (b[i]))
            return false;

    return true;
}
