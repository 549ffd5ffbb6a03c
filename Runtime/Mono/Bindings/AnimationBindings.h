#pragma once

// The natives behind the animation module's internal calls (their registered
// names go into the internal-calls list).

#include <cstdint>

namespace System
{
class String;
}

// "CorvaEngine.Animator::StringToHash": the CRC-32 of the name's UTF-8
// bytes up to the first NUL; 0 for null.
int32_t Animator_StringToHash(System::String* name);
