#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"

// An asset holding a text, or any bytes, exactly as read: nothing requires
// them to be UTF-8.
class TextAsset : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

public:
    TextAsset(MemLabel label, ObjectCreationMode mode);
    ~TextAsset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    const core::string& GetScript() const { return m_Script; }
    void SetScript(const core::string& text) { m_Script.assign(text.data(), text.size()); }

private:
    core::string m_Script;
};
