/*
 * Turns the bytes of an XML property list into one Value, using expat's callbacks and an explicit
 * stack. ReadPropertyList feeds expat, whose handlers pass their events to a Reader: Start pushes
 * a Frame for a container or opens a leaf, Characters gathers the leaf's text, and End converts
 * that text or pops a finished container. Deliver puts the value into the container on top of the
 * stack, until the plist frame closes and its value becomes the result. The first failure records
 * a line and a reason and stops the parser.
 */
#include "Platform/UIKit/PropertyList.h"

#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace uikit
{
namespace
{
enum class Element
{
    kPlist,
    kDict,
    kArray,
    kKey,
    kString,
    kInteger,
    kReal,
    kTrue,
    kFalse,
    kDate,
    kData,
};

struct ElementName
{
    const char* name;
    Element element;
};

const ElementName kElements[] = {
    {"plist", Element::kPlist},   {"dict", Element::kDict},       {"array", Element::kArray}, {"key", Element::kKey},
    {"string", Element::kString}, {"integer", Element::kInteger}, {"real", Element::kReal},   {"true", Element::kTrue},
    {"false", Element::kFalse},   {"date", Element::kDate},       {"data", Element::kData},
};

bool IsContainer(Element e)
{
    return e == Element::kPlist || e == Element::kDict || e == Element::kArray;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Takes decimal or hexadecimal with an optional sign and outer blanks: "-0x10" gives -16, and
// "010" gives 10, since a leading zero does not mean octal here. out is written only on success.
bool ParseInteger(const std::string& raw, int64_t& out)
{
    const std::string text = Trimmed(raw);
    if (text.empty())
        return false;
    const char* p = text.c_str();
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        base = 16;
        p += 2;
    }
    // strtoull would itself skip blanks and take a sign, so "+-5" and "- 5" have to be refused
    // before the call. The end of the text here means a bare sign or a bare "0x".
    if (*p == '\0' || *p == '+' || *p == '-' || IsBlank(*p))
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(p, &end, base);
    if (errno != 0 || *end != '\0')
        return false;
    // The negative range reaches one further than the positive: 9223372036854775808 fits only with
    // a minus sign. It is returned as INT64_MIN directly, because int64_t cannot hold the
    // magnitude before it is negated.
    if (negative)
    {
        if (magnitude > 9223372036854775808ull)
            return false;
        out = magnitude == 9223372036854775808ull ? INT64_MIN : -static_cast<int64_t>(magnitude);
        return true;
    }
    if (magnitude > 9223372036854775807ull)
        return false;
    out = static_cast<int64_t>(magnitude);
    return true;
}

bool ParseReal(const std::string& raw, double& out)
{
    const std::string text = Trimmed(raw);
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // Text that is no number leaves end at its first character, and "1.5x" leaves it at the x.
    // Empty text would pass this test, so it was refused above.
    return *end == '\0';
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so a leap day falls at the end of its year: January 2001
    // becomes month index 10 of year 2000.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // For 2001-01-01 the day of the year is (153 * 10 + 2) / 5 + 1 - 1 = 306; with era 5 and year
    // 0 of that era the result is 5 * 146097 + 306 - 719468 = 11323.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 2001-01-01 00:00 UTC.
bool ParseDate(const std::string& raw, double& out)
{
    const std::string text = Trimmed(raw);
    int year, month, day, hour, minute, second;
    char tail = 0;
    int consumed = 0;
    // sscanf does not count %n, so seven conversions are the six numbers and the tail. With the
    // size fixed at 20, a consumed count of 20 leaves nothing after the Z.
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &tail,
                    &consumed) != 7 ||
        tail != 'Z' || consumed != 20)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0)
        return false;
    // 2001-01-02T00:00:01Z is day 11324 less day 11323, one day, and so 86401 seconds. Dates
    // before 2001 give negative numbers.
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(2001, 1, 1);
    out = double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return true;
}

int Base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Collects six bits per character and writes three bytes for every four characters: "TWFu" gives
// 77, 97, 110. On failure out may already hold the bytes decoded so far.
bool ParseData(const std::string& text, std::vector<uint8_t>& out)
{
    uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : text)
    {
        if (IsBlank(c))
            continue;
        if (c == '=')
        {
            padding = true;
            continue;
        }
        const int digit = Base64Digit(c);
        if (digit < 0 || padding)
            return false;
        bits = (bits << 6) | uint32_t(digit);
        if (++count == 4)
        {
            out.push_back(uint8_t(bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries six bits, too few for a byte. Two carry 12 bits, of which the
    // low 4 are dropped ("TQ==" gives 77); three carry 18, of which the low 2 are dropped ("TWE="
    // gives 77, 97).
    if (count == 1)
        return false;
    if (count == 2)
        out.push_back(uint8_t(bits >> 4));
    else if (count == 3)
    {
        out.push_back(uint8_t(bits >> 10));
        out.push_back(uint8_t(bits >> 2));
    }
    return true;
}

struct Frame
{
    Element element = Element::kPlist;
    Value value;      // the container being filled
    Value pendingKey; // a dictionary's key waiting for its value
    bool hasKey = false;
    bool hasChild = false; // plist: its one value was seen
};

// The state kept between expat's callbacks. At most one leaf is open at a time and it has no frame
// of its own; its value goes to the frame on top once it ends.
struct Reader
{
    XML_Parser parser = nullptr;
    std::vector<Frame> stack;
    std::string text; // of the open leaf element
    bool inLeaf = false;
    Element leaf = Element::kString;
    bool rootSeen = false;
    Value result;
    std::string error;

    // Keeps the first reason only. Stopping makes XML_Parse return an error, and ReadPropertyList
    // then prefers this text to expat's own.
    void Fail(const char* reason)
    {
        if (!error.empty())
            return;
        char line[64];
        std::snprintf(line, sizeof(line), "line %lu: ", static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
        error = std::string(line) + reason;
        XML_StopParser(parser, XML_FALSE);
    }

    // Puts a finished value into the innermost container.
    void Deliver(Value value, bool isKey)
    {
        // The stack is never empty here: leaves open only inside a frame, and End closes the plist
        // frame at the bottom without coming here.
        Frame& top = stack.back();
        if (top.element == Element::kPlist)
        {
            if (top.hasChild || isKey)
                return Fail(isKey ? "a key outside a dictionary" : "more than one value in the document");
            top.hasChild = true;
            top.value = std::move(value);
            return;
        }
        if (top.element == Element::kArray)
        {
            if (isKey)
                return Fail("a key outside a dictionary");
            top.value.Append(std::move(value));
            return;
        }
        // A dictionary alternates keys and values.
        if (isKey)
        {
            if (top.hasKey)
                return Fail("a key without a value");
            top.pendingKey = std::move(value);
            top.hasKey = true;
            return;
        }
        if (!top.hasKey)
            return Fail("a value without a key");
        top.value.Set(std::move(top.pendingKey), std::move(value));
        top.pendingKey = Value();
        top.hasKey = false;
    }

    void Start(const char* name)
    {
        // With nested elements refused, the next end event handled belongs to the open leaf.
        if (inLeaf)
            return Fail("an element inside a text element");
        const ElementName* found = nullptr;
        for (const ElementName& candidate : kElements)
            if (std::strcmp(candidate.name, name) == 0)
                found = &candidate;
        if (stack.empty())
        {
            if (found == nullptr || found->element != Element::kPlist || rootSeen)
                return Fail("the document is not a property list");
            rootSeen = true;
            Frame root;
            root.element = Element::kPlist;
            stack.push_back(std::move(root));
            return;
        }
        if (found == nullptr)
            return Fail("an unknown element");
        if (found->element == Element::kPlist)
            return Fail("a property list inside a property list");
        if (IsContainer(found->element))
        {
            // The stack also holds the plist frame, so 256 nested containers are accepted and the
            // 257th is refused.
            if (int(stack.size()) > kPropertyListMaxDepth)
                return Fail("the property list is nested too deeply");
            Frame frame;
            frame.element = found->element;
            frame.value = found->element == Element::kDict ? Value::Dictionary() : Value::Array();
            stack.push_back(std::move(frame));
            return;
        }
        inLeaf = true;
        leaf = found->element;
        text.clear();
    }

    void End()
    {
        // Expat may still report the end of an empty element after being stopped in its start
        // handler. Start may have pushed no frame for it, so going on could pop the wrong frame or
        // an empty stack.
        if (!error.empty())
            return;
        if (inLeaf)
        {
            inLeaf = false;
            Value value;
            switch (leaf)
            {
            case Element::kKey:
            case Element::kString:
                value = Value::String(text);
                break;
            case Element::kInteger:
            {
                int64_t number = 0;
                if (!ParseInteger(text, number))
                    return Fail("a malformed integer");
                value = Value::Int64(number);
                break;
            }
            case Element::kReal:
            {
                double number = 0.0;
                if (!ParseReal(text, number))
                    return Fail("a malformed real");
                value = Value::Double(number);
                break;
            }
            case Element::kTrue:
            case Element::kFalse:
                if (!Trimmed(text).empty())
                    return Fail("text inside a boolean");
                value = Value::Bool(leaf == Element::kTrue);
                break;
            case Element::kDate:
            {
                double seconds = 0.0;
                if (!ParseDate(text, seconds))
                    return Fail("a malformed date");
                value = Value::Date(seconds);
                break;
            }
            case Element::kData:
            {
                std::vector<uint8_t> bytes;
                if (!ParseData(text, bytes))
                    return Fail("malformed base64 data");
                value = Value::Data(std::move(bytes));
                break;
            }
            default:
                break;
            }
            return Deliver(std::move(value), leaf == Element::kKey);
        }
        Frame frame = std::move(stack.back());
        stack.pop_back();
        if (frame.element == Element::kDict && frame.hasKey)
            return Fail("a key without a value");
        if (frame.element == Element::kPlist)
        {
            if (!frame.hasChild)
                return Fail("an empty property list");
            result = std::move(frame.value);
            return;
        }
        Deliver(std::move(frame.value), false);
    }

    // Expat may split one run of text over several calls, so a leaf's text is appended. Between
    // elements only blanks, such as indentation, may appear.
    void Characters(const char* s, int length)
    {
        if (inLeaf)
        {
            text.append(s, size_t(length));
            return;
        }
        for (int i = 0; i < length; ++i)
            if (!IsBlank(s[i]))
                return Fail("text outside a text element");
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**)
{
    static_cast<Reader*>(data)->Start(name);
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    static_cast<Reader*>(data)->End();
}

void XMLCALL OnCharacters(void* data, const XML_Char* s, int length)
{
    static_cast<Reader*>(data)->Characters(s, length);
}
} // namespace

bool ReadPropertyList(const char* bytes, size_t size, Value& value, std::string& error)
{
    value = Value();
    error.clear();
    Reader reader;
    // The name given here overrides an encoding declared in the document itself.
    reader.parser = XML_ParserCreate("UTF-8");
    if (reader.parser == nullptr)
    {
        error = "out of memory";
        return false;
    }
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(reader.parser, &OnCharacters);

    // Fed in pieces: XML_Parse takes an int length.
    const size_t kPiece = 1 << 20;
    bool ok = true;
    // The loop body runs once even for size 0, which lets expat report the missing element. A size
    // of 2500000 goes in as 1048576, 1048576 and 402848 bytes, with last set for the third.
    size_t offset = 0;
    do
    {
        const size_t piece = size - offset < kPiece ? size - offset : kPiece;
        const bool last = offset + piece == size;
        if (XML_Parse(reader.parser, bytes + offset, int(piece), last ? 1 : 0) != XML_STATUS_OK)
        {
            ok = false;
            break;
        }
        offset += piece;
    } while (offset < size);

    if (!ok && reader.error.empty())
    {
        char line[64];
        std::snprintf(line, sizeof(line),
                      "line %lu: ", static_cast<unsigned long>(XML_GetCurrentLineNumber(reader.parser)));
        reader.error = std::string(line) + XML_ErrorString(XML_GetErrorCode(reader.parser));
    }
    if (ok && reader.error.empty() && !reader.rootSeen)
        reader.error = "line 1: the document is not a property list";
    XML_ParserFree(reader.parser);
    if (!reader.error.empty())
    {
        error = reader.error;
        return false;
    }
    value = std::move(reader.result);
    return true;
}
} // namespace uikit
