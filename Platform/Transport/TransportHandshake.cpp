/*
 * Builds the password proof on OpenSSL in three steps: a random challenge, a keyed hash over that
 * challenge and both GUIDs, and a comparison of two such hashes. Both sides have to call
 * ComputeHandshakeAnswer with the connecting GUID first, or their answers differ.
 */
#include "Platform/Transport/TransportHandshake.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace transport
{
namespace
{
void PutHandshakeGuid(uint8_t* out, const TransportGUID& guid)
{
    // Shifts instead of a memory copy, so that hosts of either byte order hash the same bytes: i =
    // 0 takes bits 56 to 63, i = 7 the lowest eight.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(guid.g >> (56 - 8 * i));
}
} // namespace

bool MakeHandshakeNonce(HandshakeNonce& nonce)
{
    if (RAND_bytes(nonce.bytes, int(kHandshakeNonceSize)) != 1)
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: the random source gave no handshake challenge");
    return true;
}

bool ComputeHandshakeAnswer(const std::string& password, const HandshakeNonce& nonce, const TransportGUID& connecting,
                            const TransportGUID& accepting, HandshakeAnswer& answer)
{
    // 32 bytes of nonce and two GUIDs of 8 bytes fill the 48 without a gap.
    uint8_t message[kHandshakeNonceSize + 16];
    std::memcpy(message, nonce.bytes, kHandshakeNonceSize);
    PutHandshakeGuid(message + kHandshakeNonceSize, connecting);
    PutHandshakeGuid(message + kHandshakeNonceSize + 8, accepting);
    // A key pointer that is never null, even for the empty password.
    static const uint8_t kNoKey = 0;
    const void* key = password.empty() ? static_cast<const void*>(&kNoKey) : password.data();
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key, int(password.size()), message, sizeof(message), answer.bytes, &length) == nullptr ||
        length != kHandshakeAnswerSize)
        CORVA_REPORT_RETURN(false, kLogModeError, "Transport: the handshake answer could not be computed");
    return true;
}

bool HandshakeAnswersMatch(const HandshakeAnswer& a, const HandshakeAnswer& b)
{
    return CRYPTO_memcmp(a.bytes, b.bytes, kHandshakeAnswerSize) == 0;
}
} // namespace transport
