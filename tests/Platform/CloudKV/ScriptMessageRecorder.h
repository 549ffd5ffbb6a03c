#pragma once

// Stands in for the scripting runtime when queued script messages are
// delivered: records the string arguments delivery turns into managed
// strings, and finds no script method to call.

#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"

#include <string>
#include <vector>

class ScriptMessageRecorder : public ScriptMessageScripting
{
public:
    ScriptMessageRecorder() { SetScriptMessageScripting(this); }
    ~ScriptMessageRecorder() override { SetScriptMessageScripting(nullptr); }
    ScriptMessageRecorder(const ScriptMessageRecorder&) = delete;
    ScriptMessageRecorder& operator=(const ScriptMessageRecorder&) = delete;

    ScriptingObjectPtr NewInt32(int32_t) override { return nullptr; }
    ScriptingObjectPtr NewSingle(float) override { return nullptr; }
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override
    {
        texts.emplace_back(utf8, static_cast<size_t>(length));
        return nullptr;
    }
    ScriptingObjectPtr NewObjectArray(int32_t) override { return nullptr; }
    void SetArrayElement(ScriptingObjectPtr, int32_t, ScriptingObjectPtr) override {}
    bool InvokeScriptMethod(Corva::Component&, const char*, ScriptingObjectPtr) override { return false; }

    std::vector<std::string> texts;
};
