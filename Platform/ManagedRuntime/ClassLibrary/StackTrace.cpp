/*
 * Turns the runtime's list of entered methods into StackTrace and StackFrame objects, or into text
 * kept on an exception. The list runs from the outermost method to the innermost, so both paths
 * read it backwards to put the innermost first. ConstructSkipping fills the frame array for the
 * managed constructors and for one New; DescribeCallStack writes its text straight from the method
 * records, without frame objects.
 */
#include "Platform/ManagedRuntime/ClassLibrary/StackTrace.h"

#include "Platform/ManagedRuntime/CallStack.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <vector>

namespace System::Diagnostics
{
constinit Nakri::ClassInfo StackFrame::s_Class{Nakri::DescribeClass<StackFrame>("System.Diagnostics", "StackFrame")};
constinit Nakri::ClassInfo StackTrace::s_Class{Nakri::DescribeClass<StackTrace>("System.Diagnostics", "StackTrace")};

StackFrame* StackFrame::New(const Nakri::MethodInfo* method, String* fileName, int32_t line)
{
    auto* frame = static_cast<StackFrame*>(s_Class.New());
    if (frame == nullptr)
        Nakri::Raise(nullptr);
    // Of gives one object per method record, so frames of the same method share it.
    frame->m_Method = Reflection::MethodBase::Of(method);
    frame->m_FileName = fileName;
    frame->m_Line = line;
    return frame;
}

StackTrace* StackTrace::New(Nakri::Array<StackFrame*>* frames)
{
    auto* trace = static_cast<StackTrace*>(s_Class.New());
    if (trace == nullptr)
        Nakri::Raise(nullptr);
    // The given array is kept, not copied, so later changes to it show in the trace. Null becomes
    // an empty array.
    trace->m_Frames = frames != nullptr ? frames : Nakri::Array<StackFrame*>::New(0);
    if (trace->m_Frames == nullptr)
        Nakri::Raise(nullptr);
    return trace;
}

StackTrace* StackTrace::New(int32_t skipFrames, bool needFileInfo)
{
    auto* trace = static_cast<StackTrace*>(s_Class.New());
    if (trace == nullptr)
        Nakri::Raise(nullptr);
    trace->ConstructSkipping(skipFrames, needFileInfo);
    return trace;
}

void StackTrace::Construct()
{
    ConstructSkipping(0, false);
}

void StackTrace::ConstructSkipping(int32_t skipFrames, bool)
{
    // Tested before the cast to size_t below, which would turn a negative skip into a huge one and
    // give an empty trace instead of an exception.
    if (skipFrames < 0)
        Nakri::RaiseArgumentOutOfRangeException("skipFrames", "Non-negative number required.");
    std::vector<const Nakri::MethodInfo*> entered = Nakri::CallStack::GetEnteredMethods();
    // Called as a managed constructor, the constructor itself is the
    // innermost frame: the trace starts at its caller.
    while (!entered.empty() && entered.back()->GetClass() == &s_Class)
        entered.pop_back();
    // A skip beyond the depth is cut to the depth: with 3 methods left and skipFrames 5, skip is 3
    // and the trace is empty.
    const size_t skip = std::min(entered.size(), size_t(skipFrames));
    const int32_t count = int32_t(entered.size() - skip);
    Nakri::Array<StackFrame*>* frames = Nakri::Array<StackFrame*>::New(count);
    if (frames == nullptr)
        Nakri::Raise(nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        // With entered {A, B, C, D} and skip 1, count is 3: i = 0 reads index 4 - 1 - 1 - 0 = 2,
        // which is C, and i = 2 reads index 0, which is A.
        frames->GetData()[i] = StackFrame::New(entered[entered.size() - skip - 1 - size_t(i)], nullptr, 0);
    }
    m_Frames = frames;
}

StackFrame* StackTrace::GetFrame(int32_t index) const
{
    return index >= 0 && index < get_FrameCount() ? m_Frames->GetData()[index] : nullptr;
}
} // namespace System::Diagnostics

namespace Nakri
{
std::string DescribeCallStack()
{
    const std::vector<const MethodInfo*> entered = CallStack::GetEnteredMethods();
    std::string text;
    // The condition lowers i before the body runs, so the unsigned index goes from size - 1 down
    // to 0 and stops without wrapping; an empty list never enters the body.
    for (size_t i = entered.size(); i-- > 0;)
    {
        const MethodInfo* method = entered[i];
        // The line feed goes before every line but the first, so the text does not end in one.
        if (!text.empty())
            text += '\n';
        text += "  at ";
        text += method->GetClass()->GetTypeName();
        text += '.';
        text += method->GetName();
        text += " (";
        for (int32_t p = 0; p < method->GetParameterCount(); ++p)
        {
            if (p > 0)
                text += ", ";
            const ParameterType parameter = method->GetParameter(p);
            text += parameter.type->GetTypeName();
            // A by-reference parameter is marked after its type, so a method M of class N.C taking
            // an N.A and a by-reference N.B reads "  at N.C.M (N.A, N.B&)".
            if (parameter.byRef)
                text += '&';
        }
        text += ')';
    }
    return text;
}

namespace Detail
{
void RecordStackTrace(System::Exception* exception)
{
    // An exception that is raised again keeps its first trace, which shows where it came from and
    // not where it was raised again.
    if (exception == nullptr || exception->GetStackTrace() != nullptr)
        return;
    // Outside every managed method there is no trace to keep.
    if (CallStack::GetDepth() == 0)
        return;
    exception->SetStackTrace(System::String::New(DescribeCallStack().c_str()));
}

void RegisterStackTrace(ImageBuilder& image)
{
    using System::Diagnostics::StackFrame;
    using System::Diagnostics::StackTrace;
    image.Class<StackFrame>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Method<&StackFrame::GetMethod>("GetMethod")
        .Method<&StackFrame::GetFileName>("GetFileName")
        .Method<&StackFrame::GetFileLineNumber>("GetFileLineNumber");
    // The registered constructors work on an object that already exists; the New functions, which
    // allocate one themselves, are not registered.
    image.Class<StackTrace>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Constructor<&StackTrace::Construct>()
        .Constructor<&StackTrace::ConstructSkipping>()
        .Method<&StackTrace::get_FrameCount>("get_FrameCount")
        .Method<&StackTrace::GetFrame>("GetFrame");
}
} // namespace Detail
} // namespace Nakri
