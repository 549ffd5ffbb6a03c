#pragma once

#include <string>

// A self-signed certificate and its key, made at test time, in PEM. The
// subject alternative name is given in OpenSSL's form ("IP:127.0.0.1",
// "DNS:other.example").
struct TestCertificate
{
    std::string certificatePEM;
    std::string keyPEM;

    // Empty texts when OpenSSL fails.
    static TestCertificate Make(const std::string& subjectAltName);
};
