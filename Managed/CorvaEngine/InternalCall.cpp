/*
 * Turns a registered name and its managed parameter types into one lookup key and resolves that
 * key to a native function.
 */
#include "Managed/CorvaEngine/InternalCall.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

namespace CorvaEngine::internal_call_detail
{
std::string JoinSignature(const char* registeredName, const std::vector<std::string>& parameters)
{
    std::string signature(registeredName);
    signature += '(';
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // The comma goes only between entries, so an empty list still gives "Name()".
        if (i > 0)
            signature += ',';
        signature += parameters[i];
    }
    signature += ')';
    return signature;
}

Nakri::InternalCallFunction FindOrRaise(const std::string& signature)
{
    if (Nakri::InternalCallFunction function = Nakri::LookupInternalCall(signature.c_str()))
        return function;
    // Control must not come back from this call: no value is returned after it.
    Nakri::RaiseMissingMethodException(signature.c_str());
}
} // namespace CorvaEngine::internal_call_detail
