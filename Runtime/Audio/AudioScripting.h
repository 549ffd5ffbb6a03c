#pragma once

#include <cstdint>

namespace Nakri
{
class Domain;
} // namespace Nakri

// Attaches the calling kit thread to the managed runtime for one callback;
// a thread that was attached before stays as it was.
class AudioScriptingThreadScope
{
public:
    explicit AudioScriptingThreadScope(Nakri::Domain* domain);
    ~AudioScriptingThreadScope();
    AudioScriptingThreadScope(const AudioScriptingThreadScope&) = delete;
    AudioScriptingThreadScope& operator=(const AudioScriptingThreadScope&) = delete;

    // Whether managed code may run on this thread now.
    bool IsAttached() const { return m_Attached; }

private:
    bool m_Attached = false;
    bool m_AttachedHere = false;
};

// The root domain while the runtime runs, else null.
Nakri::Domain* GetAudioScriptingDomain();
