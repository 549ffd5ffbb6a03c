/*
 * Parses, normalises, combines and prints URIs. Split cuts text into parts without judging them,
 * Normalise checks the parts and brings them to one written form, and Compose joins them again;
 * Resolve applies a reference to a base. Uri::New and Uri::Combine run these steps and store the
 * results as managed strings. A Uri without m_Absolute is relative, and the getters for the
 * absolute text, scheme and host raise on it. Failures in the text surface as UriFormatException.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace System
{
constinit Nakri::ClassInfo UriFormatException::s_Class{
    Nakri::DescribeClass<UriFormatException>("System", "UriFormatException")};
constinit Nakri::ClassInfo Uri::s_Class{Nakri::DescribeClass<Uri>("System", "Uri")};
} // namespace System

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::UriKind>::s_Class{
    Nakri::DescribeEnum<System::UriKind>("System", "UriKind")};

namespace Nakri::UriText
{
namespace
{
// Upper case on purpose: HexDigit further down reads upper-case digits only.
constexpr char kHex[] = "0123456789ABCDEF";

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelimiter(char c)
{
    // strchr also finds the terminator of its string, so without the first test a zero byte would
    // count as a delimiter and go out unescaped.
    return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr;
}
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Keeps the allowed bytes and well-formed escapes (with upper-case digits);
// everything else, a lone percent sign included, is escaped.
std::string Escape(std::string_view text, const char* extra)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Text such as "a b%2f%zz" becomes "a%20b%2F%25zz". Because valid escapes are kept,
        // escaping a result again changes nothing, which matters as Combine normalises text that
        // was normalised before.
        if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]))
        {
            out += '%';
            out += char(std::toupper(static_cast<unsigned char>(text[i + 1])));
            out += char(std::toupper(static_cast<unsigned char>(text[i + 2])));
            i += 2;
            continue;
        }
        // The extra characters are those that the component at hand may hold unescaped, such as
        // the slash in a path.
        if (IsUnreserved(c) || IsSubDelimiter(c) || (c != '\0' && std::strchr(extra, c) != nullptr))
        {
            out += c;
            continue;
        }
        // Taken as unsigned so that the shift gives 0 to 15: byte 0xC3 becomes "%C3", where a
        // negative char would index outside the table.
        const unsigned char byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// Compares exact lower-case names, as DefaultPort does, so the scheme must have been lower-cased
// first.
bool RequiresHost(const std::string& scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" || scheme == "wss";
}

const char* DefaultPort(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws")
        return "80";
    if (scheme == "https" || scheme == "wss")
        return "443";
    if (scheme == "ftp")
        return "21";
    return nullptr;
}

bool ValidHost(std::string_view host)
{
    // A bracketed host is an IP literal. The size test refuses "[]", and the loop checks which
    // characters occur, not whether they form an address.
    if (!host.empty() && host.front() == '[')
    {
        if (host.size() < 3 || host.back() != ']')
            return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!IsHex(c) && c != ':' && c != '.')
                return false;
        return true;
    }
    for (char c : host)
        if (!IsUnreserved(c))
            return false;
    return true;
}
} // namespace

Parts Split(std::string_view text)
{
    Parts parts;
    size_t position = 0;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then a
    // colon before any "/", "?" or "#".
    const size_t colon = text.find_first_of(":/?#");
    // In "a/b:c" the slash comes first, so there is no scheme and the colon belongs to the path. A
    // prefix that fails the character test, as in "1a:b", is also left in the path.
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':' && IsAlpha(text[0]))
    {
        bool valid = true;
        for (size_t i = 1; i < colon; ++i)
        {
            const char c = text[i];
            valid = valid && (IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.');
        }
        if (valid)
        {
            parts.hasScheme = true;
            parts.scheme.assign(text.substr(0, colon));
            position = colon + 1;
        }
    }
    if (text.substr(position, 2) == "//")
    {
        parts.hasAuthority = true;
        position += 2;
        // min turns npos into the end of the text, so an authority with nothing after it needs no
        // case of its own.
        const size_t end = std::min(text.find_first_of("/?#", position), text.size());
        std::string_view authority = text.substr(position, end - position);
        position = end;
        // The last "@" counts: "a@b@host" has the user info "a@b" and the host "host".
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos)
        {
            parts.hasUserInfo = true;
            parts.userInfo.assign(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        const size_t portColon = authority.rfind(':');
        const size_t bracket = authority.rfind(']');
        // Colons inside brackets belong to the address. In "[::1]:80" the last colon follows the
        // bracket and starts a port; in "[::1]" it comes before the bracket, so there is none.
        if (portColon != std::string_view::npos && (bracket == std::string_view::npos || bracket < portColon))
        {
            parts.port.assign(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
            // An empty port is dropped, as "host:" means the default.
        }
        parts.host.assign(authority);
    }
    const size_t pathEnd = std::min(text.find_first_of("?#", position), text.size());
    parts.path.assign(text.substr(position, pathEnd - position));
    position = pathEnd;
    if (position < text.size() && text[position] == '?')
    {
        const size_t queryEnd = std::min(text.find('#', position), text.size());
        // The flag tells "a?" with an empty query from "a" without one, so that Compose can write
        // the question mark back. The fragment works the same way.
        parts.hasQuery = true;
        parts.query.assign(text.substr(position + 1, queryEnd - position - 1));
        position = queryEnd;
    }
    if (position < text.size() && text[position] == '#')
    {
        parts.hasFragment = true;
        parts.fragment.assign(text.substr(position + 1));
    }
    return parts;
}

std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    std::string in(input);
    // Each pass shortens the input or empties it. For "/a/b/../c" the output grows to "/a/b", the
    // ".." drops "/b", and "/c" is then appended, giving "/a/c".
    while (!in.empty())
    {
        if (in.compare(0, 3, "../") == 0)
            in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0)
            in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.compare(0, 4, "/../") == 0 || in == "/..")
        {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            // With no segment left to drop, the output just becomes empty, so "/../a" ends as "/a"
            // and cannot climb above the root.
            const size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        }
        else if (in == "." || in == "..")
            in.clear();
        else
        {
            // The search skips a leading slash so that it finds the end of this segment; the slash
            // moves to the output with its segment.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            const size_t length = next == std::string::npos ? in.size() : next;
            output.append(in, 0, length);
            in.erase(0, length);
        }
    }
    return output;
}

// Gives null on success or the message to raise. The parts are changed in place as the checks go,
// so after a failure they are partly normalised and must not be used.
const char* Normalise(Parts& parts)
{
    if (!parts.hasScheme)
        return "Invalid URI: The format of the URI could not be determined.";
    // Comes first because RequiresHost and DefaultPort compare lower-case names.
    for (char& c : parts.scheme)
        c = Lower(c);
    if (parts.hasAuthority)
    {
        for (char& c : parts.host)
            c = Lower(c);
        if (!ValidHost(parts.host) || (parts.host.empty() && RequiresHost(parts.scheme)))
            return "Invalid URI: The hostname could not be parsed.";
        if (!parts.port.empty())
        {
            // Five digits at most also keep stoi below within range. "00080" passes and becomes
            // "80", which is then cleared for http; "000080" is refused.
            if (parts.port.size() > 5)
                return "Invalid URI: Invalid port specified.";
            for (char c : parts.port)
                if (!IsDigit(c))
                    return "Invalid URI: Invalid port specified.";
            if (std::stoi(parts.port) > 65535)
                return "Invalid URI: Invalid port specified.";
            // Leading zeros go, and a port that is the scheme's default is
            // not written.
            parts.port = std::to_string(std::stoi(parts.port));
            const char* standard = DefaultPort(parts.scheme);
            if (standard != nullptr && parts.port == standard)
                parts.port.clear();
        }
        // The colon between name and password stays, while an "@" becomes "%40", so a later Split
        // finds the same user info.
        parts.userInfo = Escape(parts.userInfo, ":");
        if (parts.path.empty())
            parts.path = "/";
    }
    else if (RequiresHost(parts.scheme))
        return "Invalid URI: The hostname could not be parsed.";
    // Without a leading slash the path is left as it is, as for "mailto:" texts, where dots are
    // not path steps.
    if (!parts.path.empty() && parts.path[0] == '/')
        parts.path = RemoveDotSegments(parts.path);
    parts.path = Escape(parts.path, ":@/");
    // Without an authority a path must not start with two slashes, or it
    // would read back as one.
    if (!parts.hasAuthority && parts.path.compare(0, 2, "//") == 0)
        parts.path.insert(0, "/.");
    parts.query = Escape(parts.query, ":@/?");
    parts.fragment = Escape(parts.fragment, ":@/?");
    return nullptr;
}

std::string Compose(const Parts& parts)
{
    std::string text;
    if (parts.hasScheme)
        text += parts.scheme + ':';
    if (parts.hasAuthority)
    {
        text += "//";
        if (parts.hasUserInfo)
            text += parts.userInfo + '@';
        text += parts.host;
        if (!parts.port.empty())
            text += ':' + parts.port;
    }
    text += parts.path;
    if (parts.hasQuery)
        text += '?' + parts.query;
    if (parts.hasFragment)
        text += '#' + parts.fragment;
    return text;
}

// Gives the parts of the reference as seen from the base, which must be absolute. The more the
// reference brings, the less is taken from the base; the fragment comes from the reference in each
// case. The result is not yet normalised.
Parts Resolve(const Parts& base, const Parts& reference)
{
    Parts target;
    if (reference.hasScheme)
    {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
        return target;
    }
    target.hasScheme = true;
    target.scheme = base.scheme;
    target.hasFragment = reference.hasFragment;
    target.fragment = reference.fragment;
    if (reference.hasAuthority)
    {
        target.hasAuthority = true;
        target.hasUserInfo = reference.hasUserInfo;
        target.userInfo = reference.userInfo;
        target.host = reference.host;
        target.port = reference.port;
        target.path = RemoveDotSegments(reference.path);
        target.hasQuery = reference.hasQuery;
        target.query = reference.query;
        return target;
    }
    target.hasAuthority = base.hasAuthority;
    target.hasUserInfo = base.hasUserInfo;
    target.userInfo = base.userInfo;
    target.host = base.host;
    target.port = base.port;
    if (reference.path.empty())
    {
        target.path = base.path;
        target.hasQuery = reference.hasQuery || base.hasQuery;
        target.query = reference.hasQuery ? reference.query : base.query;
        return target;
    }
    if (reference.path[0] == '/')
        target.path = RemoveDotSegments(reference.path);
    else
    {
        std::string merged;
        if (base.hasAuthority && base.path.empty())
            merged = "/" + reference.path;
        else
        {
            // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c",
            // while "/a/b/" gives "/a/b/c".
            const size_t slash = base.path.rfind('/');
            merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + reference.path;
        }
        target.path = RemoveDotSegments(merged);
    }
    target.hasQuery = reference.hasQuery;
    target.query = reference.query;
    return target;
}
} // namespace Nakri::UriText

namespace Nakri
{
void RaiseUriFormatException(const char* message)
{
    Raise(System::UriFormatException::New(message));
}
} // namespace Nakri

namespace System
{
namespace
{
// Escapes in an absolute text are always two upper-case digits.
int HexDigit(char c)
{
    return c >= 'A' ? c - 'A' + 10 : c - '0';
}

// Builds an absolute Uri from split text. The parts are normalised in place, while the original
// text is stored as it was given.
Uri* MakeAbsolute(std::string_view original, Nakri::UriText::Parts& parts)
{
    if (const char* failure = Nakri::UriText::Normalise(parts))
        Nakri::RaiseUriFormatException(failure);
    Uri* uri = static_cast<Uri*>(Uri::s_Class.New());
    uri->m_Original = String::New(original.data(), original.size());
    const std::string text = Nakri::UriText::Compose(parts);
    uri->m_Absolute = String::New(text.data(), text.size());
    uri->m_Scheme = String::New(parts.scheme.data(), parts.scheme.size());
    uri->m_Host = String::New(parts.host.data(), parts.host.size());
    return uri;
}
} // namespace

UriFormatException* UriFormatException::New(const char* message)
{
    // A null message selects the text for an empty URI.
    UriFormatException* exception = static_cast<UriFormatException*>(
        Exception::New(&s_Class, message != nullptr ? message : "Invalid URI: The URI is empty."));
    if (exception != nullptr)
        exception->SetResult(int32_t(0x80131537u));
    return exception;
}

Uri* Uri::New(String* text, UriKind kind)
{
    if (text == nullptr)
        Nakri::RaiseArgumentNullException("uriString");
    return New(text->ToUtf8(), kind);
}

Uri* Uri::New(std::string_view text, UriKind kind)
{
    if (kind != UriKind::RelativeOrAbsolute && kind != UriKind::Absolute && kind != UriKind::Relative)
        Nakri::RaiseArgumentException("The value of the UriKind is not valid.");
    Nakri::UriText::Parts parts = Nakri::UriText::Split(text);
    // Tested before the scheme, since empty text has none and would otherwise get the less exact
    // message about the format.
    if (kind == UriKind::Absolute && text.empty())
        Nakri::RaiseUriFormatException("Invalid URI: The URI is empty.");
    if (parts.hasScheme)
    {
        // Text with a scheme is absolute, so asking for it as relative raises rather than dropping
        // the scheme.
        if (kind == UriKind::Relative)
            Nakri::RaiseUriFormatException("Invalid URI: The format of the URI could not be determined.");
        return MakeAbsolute(text, parts);
    }
    if (kind == UriKind::Absolute)
        Nakri::RaiseUriFormatException("Invalid URI: The format of the URI could not be determined.");
    // Text without a scheme is kept as written, with no check of its characters; problems in it
    // show when Combine normalises the result.
    Uri* uri = static_cast<Uri*>(s_Class.New());
    uri->m_Original = String::New(text.data(), text.size());
    return uri;
}

Uri* Uri::Combine(const Uri* baseUri, const Uri* reference)
{
    if (baseUri == nullptr)
        Nakri::RaiseArgumentNullException("baseUri");
    if (reference == nullptr)
        Nakri::RaiseArgumentNullException("relativeUri");
    if (!baseUri->IsAbsoluteUri())
        Nakri::RaiseInvalidOperationException("This operation is not supported for a relative URI.");
    // An absolute reference replaces the base altogether, and the same object comes back, not a
    // copy.
    if (reference->IsAbsoluteUri())
        return const_cast<Uri*>(reference);
    // The base is read from its normalised text, the reference from its original text, which is
    // the one a relative Uri has.
    const std::string referenceText = reference->m_Original->ToUtf8();
    const Nakri::UriText::Parts base = Nakri::UriText::Split(baseUri->m_Absolute->ToUtf8());
    Nakri::UriText::Parts combined = Nakri::UriText::Resolve(base, Nakri::UriText::Split(referenceText));
    // Composed before MakeAbsolute normalises the parts, so this is what the new Uri holds as its
    // original text.
    const std::string text = Nakri::UriText::Compose(combined);
    return MakeAbsolute(text, combined);
}

String* Uri::GetAbsoluteUri() const
{
    if (m_Absolute == nullptr)
        Nakri::RaiseInvalidOperationException("This operation is not supported for a relative URI.");
    return m_Absolute;
}

String* Uri::GetScheme() const
{
    if (m_Absolute == nullptr)
        Nakri::RaiseInvalidOperationException("This operation is not supported for a relative URI.");
    return m_Scheme;
}

String* Uri::GetHost() const
{
    if (m_Absolute == nullptr)
        Nakri::RaiseInvalidOperationException("This operation is not supported for a relative URI.");
    return m_Host;
}

// Shows the normalised text with harmless escapes undone: "%41" becomes "A" and "%20" a space.
// Escapes of delimiters and of bytes above ASCII stay, so "%2F" is not mistaken for a path
// separator. A relative Uri shows its original text.
String* Uri::ToString() const
{
    if (m_Absolute == nullptr)
        return m_Original;
    const std::string text = m_Absolute->ToUtf8();
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Normalised text has two hex digits after each percent sign, so HexDigit gets valid input
        // here. "%25" is not decoded, which keeps "%2541" from turning into "%41".
        if (text[i] == '%' && i + 2 < text.size())
        {
            const char decoded = char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            if (decoded == ' ' || (std::isalnum(static_cast<unsigned char>(decoded)) != 0) || decoded == '-' ||
                decoded == '.' || decoded == '_' || decoded == '~')
            {
                shown += decoded;
                i += 2;
                continue;
            }
        }
        shown += text[i];
    }
    return String::New(shown.data(), shown.size());
}
} // namespace System
