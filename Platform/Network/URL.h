#pragma once

#include <string>
#include <string_view>

namespace network
{
// An absolute URL as libcurl's URL parser reads it. No scheme is guessed: text
// without one, or text the parser refuses, gives an invalid URL that keeps its
// original text.
class URL
{
public:
    URL() = default;
    explicit URL(std::string_view text);

    bool IsValid() const { return m_Valid; }
    // The normalised text of a valid URL, the original text otherwise.
    const std::string& GetAbsoluteString() const { return m_Absolute; }

    const std::string& GetScheme() const { return m_Scheme; } // lower case
    const std::string& GetHost() const { return m_Host; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetQuery() const { return m_Query; }
    const std::string& GetFragment() const { return m_Fragment; }
    const std::string& GetPort() const { return m_Port; }
    // Percent-decoded.
    const std::string& GetUser() const { return m_User; }
    const std::string& GetPassword() const { return m_Password; }

    bool HasUser() const { return m_HasUser; }
    bool HasPassword() const { return m_HasPassword; }
    bool HasPort() const { return !m_Port.empty(); }
    bool HasQuery() const { return m_HasQuery; }
    bool HasFragment() const { return m_HasFragment; }

    bool IsFileURL() const { return m_Valid && m_Scheme == "file"; }
    // The decoded path of a file URL.
    std::string GetFilePath() const;

    // The reference (a "Location" value, say) resolved against this URL;
    // invalid when either cannot be parsed.
    URL Resolve(std::string_view reference) const;

private:
    void Parse(std::string_view text);

    std::string m_Absolute;
    std::string m_Scheme;
    std::string m_Host;
    std::string m_Port;
    std::string m_Path;
    std::string m_Query;
    std::string m_Fragment;
    std::string m_User;
    std::string m_Password;
    bool m_Valid = false;
    bool m_HasUser = false;
    bool m_HasPassword = false;
    bool m_HasQuery = false;
    bool m_HasFragment = false;
};
} // namespace network
