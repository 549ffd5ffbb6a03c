#pragma once

#include "Platform/Transport/TransportTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The connection password never crosses the wire: the accepting side sends
// a fresh random challenge and the connecting side proves it knows the
// password by an HMAC-SHA256 over that challenge and both sides' GUIDs, so
// an answer seen once is worth nothing for another challenge or another
// pair of peers.
namespace transport
{
constexpr size_t kHandshakeNonceSize = 32;
constexpr size_t kHandshakeAnswerSize = 32;

struct HandshakeNonce
{
    uint8_t bytes[kHandshakeNonceSize] = {};
};

struct HandshakeAnswer
{
    uint8_t bytes[kHandshakeAnswerSize] = {};
};

// From OpenSSL's random source; false (and an error logged) when it has
// nothing to give.
bool MakeHandshakeNonce(HandshakeNonce& nonce);
// HMAC-SHA256 keyed by the password over the nonce, the connecting GUID and
// the accepting GUID (each 8 bytes, most significant first). An empty
// password is an empty key, and still has to be answered.
bool ComputeHandshakeAnswer(const std::string& password, const HandshakeNonce& nonce, const TransportGUID& connecting,
                            const TransportGUID& accepting, HandshakeAnswer& answer);
// In constant time, so that a wrong answer's timing tells nothing of the
// right one.
bool HandshakeAnswersMatch(const HandshakeAnswer& a, const HandshakeAnswer& b);
} // namespace transport
