#include "Managed/CorvaEngine/CorvaString.h"

#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"

namespace CorvaEngine
{
System::String* CorvaString::Format(const System::String* format, Nakri::Array<System::Object*>* args)
{
    return Nakri::StringMembers::Format(format, args);
}
} // namespace CorvaEngine
