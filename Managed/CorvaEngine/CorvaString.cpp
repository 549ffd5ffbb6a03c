#include "Managed/CorvaEngine/CorvaString.h"

#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"

namespace CorvaEngine
{
System::String* CorvaString::Format(const System::String* format, Nakri::Array<System::Object*>* args)
{
    return Nakri::StringMembers::Format(format, args);
}

System::String* CorvaString::FormatBoxes(const char16_t* format, System::Object* const* boxes, int32_t count)
{
    return Nakri::StringMembers::Make(Nakri::StringFormatter::Format(format, boxes, count));
}
} // namespace CorvaEngine
