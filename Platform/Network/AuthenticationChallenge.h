#pragma once

#include <string>

namespace network
{
enum AuthenticationMethod
{
    kAuthenticationMethodServerTrust,
    kAuthenticationMethodHTTPBasic,
    kAuthenticationMethodHTTPDigest,
    kAuthenticationMethodDefault, // any other scheme the server names
};

enum CredentialPersistence
{
    kCredentialPersistenceNone,
    kCredentialPersistenceForSession,
};

// A user and password, or acceptance of a server's trust.
class URLCredential
{
public:
    static URLCredential WithUser(const std::string& user, const std::string& password, CredentialPersistence persistence)
    {
        URLCredential credential;
        credential.m_User = user;
        credential.m_Password = password;
        credential.m_Persistence = persistence;
        return credential;
    }
    static URLCredential ForTrust()
    {
        URLCredential credential;
        credential.m_IsTrust = true;
        return credential;
    }

    const std::string& GetUser() const { return m_User; }
    const std::string& GetPassword() const { return m_Password; }
    CredentialPersistence GetPersistence() const { return m_Persistence; }
    bool IsTrust() const { return m_IsTrust; }

private:
    std::string m_User;
    std::string m_Password;
    CredentialPersistence m_Persistence = kCredentialPersistenceNone;
    bool m_IsTrust = false;
};

// The server's certificate chain as the standard verification left it.
// Verification is libcurl's (peer and host checks) and happens before any
// challenge: a chain that failed it ends the connection with -1202, so a
// challenge only ever sees a trust that evaluated well.
class ServerTrust
{
public:
    explicit ServerTrust(bool verified) : m_Verified(verified) {}
    bool Evaluate() const { return m_Verified; }

private:
    bool m_Verified;
};

// One challenge, answered synchronously by the delegate through the sender
// calls below; no answer counts as a cancel.
class AuthenticationChallenge
{
public:
    enum Disposition
    {
        kNoAnswer,
        kUseCredential,
        kPerformDefaultHandling,
        kContinueWithoutCredential,
        kCancel,
    };

    AuthenticationChallenge(AuthenticationMethod method, int previousFailureCount, const ServerTrust* trust)
        : m_Method(method), m_PreviousFailureCount(previousFailureCount), m_Trust(trust)
    {
    }

    AuthenticationMethod GetAuthenticationMethod() const { return m_Method; }
    int GetPreviousFailureCount() const { return m_PreviousFailureCount; }
    // Only for a server-trust challenge.
    const ServerTrust* GetServerTrust() const { return m_Trust; }

    void UseCredential(const URLCredential& credential)
    {
        m_Disposition = kUseCredential;
        m_Credential = credential;
    }
    void PerformDefaultHandling() { m_Disposition = kPerformDefaultHandling; }
    void ContinueWithoutCredential() { m_Disposition = kContinueWithoutCredential; }
    void Cancel() { m_Disposition = kCancel; }

    Disposition GetDisposition() const { return m_Disposition; }
    const URLCredential& GetCredential() const { return m_Credential; }

private:
    AuthenticationMethod m_Method;
    int m_PreviousFailureCount;
    const ServerTrust* m_Trust;
    Disposition m_Disposition = kNoAnswer;
    URLCredential m_Credential;
};
} // namespace network
