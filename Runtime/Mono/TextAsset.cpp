#include "Runtime/Mono/TextAsset.h"

CORVA_IMPLEMENT_OBJECT_CLASS(TextAsset);

namespace
{
// Shown as a text area; the flag is carried in the type tree, not interpreted.
constexpr TransferMetaFlags kScriptTextMetaFlags = kHideInEditorMask | 0x4000000;
} // namespace

TextAsset::TextAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}

TextAsset::~TextAsset() {}

template <class TransferFunction> void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kScriptTextMetaFlags);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(TextAsset);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
