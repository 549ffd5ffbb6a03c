#pragma once

// URI references as the class library reads them: absolute URIs with their
// normalised, escaped text, relative references kept as given, and the
// combination of a base and a reference (RFC 3986, section 5.2).

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace System
{
class String;

enum class UriKind : int32_t
{
    RelativeOrAbsolute = 0,
    Absolute = 1,
    Relative = 2,
};

class UriFormatException : public FormatException
{
    NAKRI_CLASS(UriFormatException, FormatException)

public:
    static UriFormatException* New(const char* message);
};

class Uri : public Object
{
    NAKRI_CLASS(Uri, Object)

public:
    // Raises ArgumentNullException for null text and UriFormatException for
    // text the kind does not admit.
    static Uri* New(String* text, UriKind kind);
    static Uri* New(std::string_view text, UriKind kind);
    // The reference resolved against an absolute base; an absolute
    // reference stands for itself. A relative base raises
    // InvalidOperationException.
    static Uri* Combine(const Uri* baseUri, const Uri* reference);

    bool IsAbsoluteUri() const { return m_Absolute != nullptr; }
    // The escaped, normalised text; InvalidOperationException for a
    // relative reference.
    String* GetAbsoluteUri() const;
    // The display form: an absolute URI with the escapes of unreserved
    // characters and spaces decoded; a relative one as it was given.
    String* ToString() const;
    String* GetOriginalString() const { return m_Original; }
    String* GetScheme() const;
    String* GetHost() const;

    String* m_Original = nullptr;
    // Null for a relative reference.
    String* m_Absolute = nullptr;
    String* m_Scheme = nullptr;
    String* m_Host = nullptr;
};
} // namespace System

namespace Nakri
{
[[noreturn]] void RaiseUriFormatException(const char* message);

namespace UriText
{
// The five components of a reference (RFC 3986, appendix B).
struct Parts
{
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string userInfo;
    bool hasUserInfo = false;
    std::string host;
    std::string port;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// Splits the text; the scheme is taken only when it is well formed.
Parts Split(std::string_view text);
// Checks and normalises an absolute URI's parts; the message of the
// failure, or null.
const char* Normalise(Parts& parts);
// The text of normalised parts.
std::string Compose(const Parts& parts);
// Section 5.2.2 over a normalised absolute base.
Parts Resolve(const Parts& base, const Parts& reference);
std::string RemoveDotSegments(std::string_view path);
} // namespace UriText
} // namespace Nakri

NAKRI_DECLARE_VALUE_TYPE(System::UriKind);
