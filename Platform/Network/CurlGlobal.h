#pragma once

#include <string>

typedef void CURL;

namespace network
{
// curl_global_init, once, before the first handle.
void EnsureCurlGlobal();

// Options every transfer handle gets after a reset: no signals, the shared
// DNS and TLS-session cache, and the certificate authorities to trust.
void ApplyCommonOptions(CURL* easy);

// Names a CA bundle to trust instead of the system's (and clears the default
// CA folder); empty returns to the system bundle.
void SetCertificateAuthorityFile(const std::string& path);
std::string GetCertificateAuthorityFile();
} // namespace network
