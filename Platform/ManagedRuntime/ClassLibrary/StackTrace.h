#pragma once

// Stack traces of the calling thread, made from the runtime's stack of
// entered methods. That stack records methods only, so its frames have no
// file name (null) and line 0; a frame made by hand may carry both.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string>

namespace System
{
class Exception;
class String;
} // namespace System

namespace System::Reflection
{
class MethodBase;
}

namespace Nakri
{
class MethodInfo;
}

namespace System::Diagnostics
{
class StackFrame : public Object
{
    NAKRI_CLASS(StackFrame, Object)

public:
    // A frame of the method at a place in a source file; a null file name
    // means the place is unknown.
    static StackFrame* New(const Nakri::MethodInfo* method, String* fileName, int32_t line);

    Reflection::MethodBase* GetMethod() const { return m_Method; }
    // Null when unknown.
    String* GetFileName() const { return m_FileName; }
    int32_t GetFileLineNumber() const { return m_Line; }

private:
    Reflection::MethodBase* m_Method = nullptr;
    String* m_FileName = nullptr;
    int32_t m_Line = 0;
};

class StackTrace : public Object
{
    NAKRI_CLASS(StackTrace, Object)

public:
    // The calling thread's frames, innermost first, without the innermost
    // skipFrames ones. A negative skip raises ArgumentOutOfRangeException.
    static StackTrace* New(int32_t skipFrames, bool needFileInfo);
    // A trace of the given frames, innermost first; null gives no frames.
    static StackTrace* New(Nakri::Array<StackFrame*>* frames);

    // The managed constructors: the frames of the constructor's caller.
    void Construct();
    void ConstructSkipping(int32_t skipFrames, bool needFileInfo);

    int32_t get_FrameCount() const { return Nakri::Array<StackFrame*>::LengthOf(m_Frames); }
    // Null for an index out of range.
    StackFrame* GetFrame(int32_t index) const;

private:
    Nakri::Array<StackFrame*>* m_Frames = nullptr;
};
} // namespace System::Diagnostics

namespace Nakri
{
class ImageBuilder;

// The calling thread's entered methods as an exception's stack-trace text:
// one line "  at Namespace.Class.Method (ParameterType, ...)" per frame,
// innermost first, separated by line feeds.
std::string DescribeCallStack();

namespace Detail
{
// Records the calling thread's stack on an exception that has none yet
// (what raising an exception does).
void RecordStackTrace(System::Exception* exception);

void RegisterStackTrace(ImageBuilder& image);
} // namespace Detail
} // namespace Nakri
