/*
 * Serializes script fields and arrays of small math types, curves, gradients, rect offsets and GUI
 * styles, using executor templates parameterised by native type and transfer type.
 * FillValueTransferRows picks the transfer type for a kind, FillRows puts the matching field and
 * array executors into fixed table rows, and each executor branches on the transfer type at
 * compile time. Value types overlay managed memory directly, while handles and styles are copied
 * out of, or into, the native object behind the handle. Array executors work on context.arraySlot,
 * which reading may resize. An executor relies on context.transfer being the type its table was
 * filled for.
 */
#include "Runtime/Mono/ScriptValueTransferCommands.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/ScriptTypeTreeTransferCommands.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Text/Font.h"

#include <cstring>
#include <type_traits>

namespace
{
// The managed matrix's memory holds its sixteen floats column by column;
// it is serialized row by row.
struct ScriptMatrix4x4
{
    float m[16];

    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Memory and stream order differ: row 1, column 2 uses m[4 * 2 + 1] = m[9] under kNames[1
        // * 4 + 2], "e12". The first stored row therefore comes from m[0], m[4], m[8] and m[12].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m[4 * column + row], kNames[row * 4 + column]);
    }
};

// A property name is stored as its identifier.
struct ScriptPropertyName
{
    int32_t id;

    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Align();
    }
};

// One state of a stored style: its background and its text colour.
struct ScriptGUIStyleState
{
    PPtr<Texture2D> background;
    ColorRGBAf textColor;

    static const char* GetTypeString() { return "GUIStyleState"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

// A style as script fields store it: the native record's members under the
// stored names, in the stored order (the clip offset is not stored).
struct ScriptGUIStyle
{
    GUIStyle style;

    static const char* GetTypeString() { return "GUIStyle"; }
    static constexpr bool kMightContainPPtr = true;
    // The same body reads, writes, remaps and declares. Members whose stored form differs from the
    // native one go through a local that is filled before the call and copied back after it; when
    // writing, the copy back changes nothing. For the binary kinds the order of these calls is the
    // order of the bytes, so moving one changes the format.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(style.name, "m_Name");
        GUIStyleState* const states[8] = {&style.normal,   &style.hover,   &style.active,   &style.focused,
                                          &style.onNormal, &style.onHover, &style.onActive, &style.onFocused};
        static const char* const kStateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                   "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        for (int i = 0; i < 8; ++i)
        {
            // The stored reference is typed Texture2D but the native state holds a Texture, so the
            // reference is converted through its instance ID in both directions. Leaving out the
            // copy back below would lose what a read or a remap put into the local.
            ScriptGUIStyleState state{PPtr<Texture2D>(states[i]->background.GetInstanceID()), states[i]->textColor};
            transfer.Transfer(state, kStateNames[i]);
            states[i]->background = PPtr<Texture>(state.background.GetInstanceID());
            states[i]->textColor = state.textColor;
        }
        RectOffset* const offsets[4] = {&style.border, &style.margin, &style.padding, &style.overflow};
        static const char* const kOffsetNames[4] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
        for (int i = 0; i < 4; ++i)
        {
            // The sides go in and come back in the same order: left, right, top, bottom. Both
            // initializers are positional, so they have to change together.
            RectOffsetRecord record{offsets[i]->left, offsets[i]->right, offsets[i]->top, offsets[i]->bottom};
            transfer.Transfer(record, kOffsetNames[i]);
            *offsets[i] = RectOffset{record.left, record.right, record.top, record.bottom};
        }
        transfer.Transfer(style.font, "m_Font");
        transfer.Transfer(style.fontSize, "m_FontSize");
        transfer.Transfer(style.fontStyle, "m_FontStyle");
        transfer.Transfer(style.alignment, "m_Alignment");
        // These two flags share one alignment step, as do the two stretch flags at the end. An
        // align between the two, or none after them, would shift each member that follows in the
        // binary data.
        transfer.Transfer(style.wordWrap, "m_WordWrap");
        transfer.Transfer(style.richText, "m_RichText");
        transfer.Align();
        transfer.Transfer(style.clipping, "m_TextClipping");
        transfer.Transfer(style.imagePosition, "m_ImagePosition");
        transfer.Transfer(style.contentOffset, "m_ContentOffset");
        transfer.Transfer(style.fixedWidth, "m_FixedWidth");
        transfer.Transfer(style.fixedHeight, "m_FixedHeight");
        transfer.Transfer(style.stretchWidth, "m_StretchWidth");
        transfer.Transfer(style.stretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};

// Field memory is reinterpreted as these types and whole arrays are copied with memcpy. With a
// size that differs from the managed one, every array element after the first would land at the
// wrong offset.
static_assert(sizeof(ScriptMatrix4x4) == 64 && sizeof(ScriptPropertyName) == 4 && sizeof(AABB) == 24 &&
                  sizeof(ColorRGBA32) == 4 && sizeof(BitField) == 4,
              "value types keep the managed layouts");

template <class T>
constexpr bool kIsBinaryReader = std::is_same_v<T, BinaryStreamReader> || std::is_same_v<T, BinaryStreamReaderSwapped>;

// The cast is not checked at run time. It holds because an executor instantiated for T is only put
// into a table filled for the kind that belongs to T.
template <class T> T& TransferOf(const CommandExecutionContext& context)
{
    return *static_cast<T*>(context.transfer);
}

// A stored count that cannot be right (negative, or more elements of at
// least minimumSize bytes than the data has left) is reported and read as 0.
template <class Reader> int32_t ReadBoundedCount(Reader& reader, uint64_t minimumSize)
{
    int32_t count = 0;
    reader.TransferBasicData(count);
    // An empty array needs no bounds check, as no element bytes follow the count.
    if (count == 0)
        return 0;
    BlockCacheReader& cache = reader.GetCacheReader();
    // The product is formed in 64 bits, where a 32-bit count times these small sizes cannot
    // overflow. A count of 5 with a minimum of 16 asks for 80 bytes; a negative count asks for
    // UINT64_MAX, more than any data can have left. Checking here, before the callers resize,
    // keeps a bad count from causing a huge allocation.
    const uint64_t bytes = count < 0 ? UINT64_MAX : uint64_t(count) * minimumSize;
    return cache.CheckBounds(cache.GetPosition(), bytes) ? count : 0;
}

// The stored elements of a converting read into values, member by member;
// false when the field is absent.
template <class N> bool ReadStoredValues(TypeTreeConvertingReader& reader, const char* name, dynamic_array<N>& values)
{
    int32_t count = 0;
    if (!BeginStoredScriptArray(reader, name, CommonString("vector"), count))
        return false;
    // A present but empty array also gets here and returns true, so the caller empties the managed
    // array. Only an absent or misshapen field returns false, and callers then leave the script's
    // array as it was.
    values.resize(size_t(count));
    // Fixed-size stored elements are found by position, not by name.
    if (count != 0 && reader.BeginFixedSizeElements(N::GetTypeString(), TypeTreeConvertingReader::kAcceptAnyType))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            reader.MoveToFixedSizeElement(i);
            SerializeTraits<N>::Transfer(values[size_t(i)], reader);
        }
        // Closes the element field that BeginFixedSizeElements opened, once for the whole run and
        // not once per element. It has to come before EndStoredScriptArray, which closes the
        // levels around it.
        reader.EndField();
    }
    else
    {
        // Here each element is begun and ended on its own. An element whose begin fails is not
        // ended and keeps the state that resize gave it, while the loop goes on with the next.
        for (N& value : values)
            if (reader.BeginField(CommonString("data"), N::GetTypeString(), nullptr,
                                  TypeTreeConvertingReader::kAcceptAnyType) != 0)
            {
                SerializeTraits<N>::Transfer(value, reader);
                reader.EndField();
            }
    }
    EndStoredScriptArray(reader);
    return true;
}

// A single value read by member names into data; false when absent.
template <class N> bool ReadStoredValue(TypeTreeConvertingReader& reader, const char* name, N& data)
{
    // Zero means that nothing was begun, so EndField must not be called on that path. The data is
    // untouched then, and each caller decides what an absent field means.
    if (reader.BeginField(name, N::GetTypeString(), nullptr, TypeTreeConvertingReader::kAcceptAnyType) == 0)
        return false;
    SerializeTraits<N>::Transfer(data, reader);
    reader.EndField();
    return true;
}

// The fewest bytes one stored element takes: a value type its own size, a
// curve its key count and three ints, a gradient its whole record.
template <class N> constexpr uint64_t MinimumStoredSize()
{
    // Each figure has to be a lower bound: one that is too high would reject valid arrays. A style
    // adds up to 4 + 224 + 64 + 12 + 44 = 348 bytes, so 1000 remaining bytes admit a count of 2
    // (696) but not 3 (1044). sizeof would not do for a style, whose stored form differs from its
    // memory. Revisit the sum when a member is removed from ScriptGUIStyle::Transfer.
    if constexpr (std::is_same_v<N, AnimationCurve>)
        return 16;
    else if constexpr (std::is_same_v<N, ScriptGUIStyle>)
        // An empty name, eight states, four offsets, a font and the settings.
        return 4 + 8 * 28 + 4 * 16 + 12 + 44;
    else if constexpr (std::is_same_v<N, Gradient>)
        return 168;
    else
        return sizeof(N);
}

// Mirrors WriteBinaryValues: count, elements, then a single align after the last element. Both
// have to keep this order, or the next field is read from the wrong position.
template <class N, class T> void ReadBinaryValues(T& reader, dynamic_array<N>& values)
{
    const int32_t count = ReadBoundedCount(reader, MinimumStoredSize<N>());
    values.resize(size_t(count));
    for (N& value : values)
        SerializeTraits<N>::Transfer(value, reader);
    reader.Align();
}

// The values may be the managed array's own storage, and they are passed as non-const only because
// Transfer is shared with the readers. A null pointer is fine when count is 0, since the loop
// never touches it.
template <class N> void WriteBinaryValues(BinaryStreamWriter& writer, N* values, int32_t count)
{
    writer.GetCacheWriter().Write(count);
    for (int32_t i = 0; i < count; ++i)
        SerializeTraits<N>::Transfer(values[i], writer);
    writer.Align();
}

// Value types --------------------------------------------------------------------

template <class N, class T> void ValueField(const SerializationCommand& command, CommandExecutionContext& context)
{
    // The types registered with this executor are plain numbers without object references, so
    // remapping has nothing to visit. The row is still filled, which makes the executor callable
    // for this kind too.
    if constexpr (std::is_same_v<T, PPtrRemapper>)
        return;
    else if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        // The tree can be built without an object. There is no field address to compute then, so a
        // default value stands for the field.
        N temporary{};
        N& field = context.targetObject != nullptr ? *reinterpret_cast<N*>(GetCommandFieldAddress(command, context))
                                                   : temporary;
        TransferOf<T>(context).Transfer(field, command.fieldName, command.metaFlags);
    }
    else
    {
        // The managed field's memory is used as the native value itself, so reading stores
        // straight into the object and no copy back is needed. If the converting reader finds no
        // such field, the result is ignored and the script's value stays.
        N& field = *reinterpret_cast<N*>(GetCommandFieldAddress(command, context));
        if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
            // Members the stored data lacks keep the field's values.
            ReadStoredValue(TransferOf<T>(context), command.fieldName, field);
        else
            TransferOf<T>(context).Transfer(field, command.fieldName, command.metaFlags);
    }
}

template <class N, class T> void ValueArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    if constexpr (std::is_same_v<T, PPtrRemapper>)
        return;
    else if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        // The shape does not depend on the contents: one default element is described, so null,
        // empty and filled arrays all give the same tree.
        T& builder = TransferOf<T>(context);
        DeclareScriptArray(builder, command.fieldName, command.metaFlags, false,
                           [&]
                           {
                               N element{};
                               builder.Transfer(element, CommonString("data"));
                           });
    }
    else if constexpr (std::is_same_v<T, BinaryStreamWriter>)
    {
        // A negative length counts as empty, so it is written as a zero count followed by the
        // align.
        const int32_t count = slot.length < 0 ? 0 : slot.length;
        // Written from the managed array's storage, without a copy.
        N* elements = count > 0 ? reinterpret_cast<N*>(slot.array->GetElements()) : nullptr;
        WriteBinaryValues(TransferOf<T>(context), elements, count);
    }
    else
    {
        dynamic_array<N> values(kMemTempAlloc);
        if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
        {
            // Returning before the resize keeps the script's existing array when the stored data
            // lacks the field.
            if (!ReadStoredValues(TransferOf<T>(context), command.fieldName, values))
                return;
        }
        else
            ReadBinaryValues(TransferOf<T>(context), values);
        // Resizing may replace slot.array, so the element address is taken only afterwards. The
        // null check covers a slot that still has no array. The copy is bytewise, which works
        // because N matches the managed element layout and owns no resources.
        ResizeScriptingClassArray(slot, command.valueClass, int32_t(values.size()));
        if (!values.empty() && slot.array != nullptr)
            std::memcpy(slot.array->GetElements(), values.data(), values.size() * sizeof(N));
    }
}

// Handle types ---------------------------------------------------------------------

template <class H, class T> void HandleField(const SerializationCommand& command, CommandExecutionContext& context)
{
    H value{};
    if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        // The builder needs only the type's shape. No object is touched and no handle is made, so
        // this works without a target.
        TransferOf<T>(context).Transfer(value, command.fieldName, command.metaFlags);
        return;
    }
    else
    {
        System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
        if constexpr (std::is_same_v<T, BinaryStreamWriter>)
        {
            // A null field is written as the default value and stays null;
            // the native default is what a new handle would hold.
            if (const H* native = GetScriptingHandleNativePointer<H>(*field))
                value = *native;
            TransferOf<T>(context).Transfer(value, command.fieldName, command.metaFlags);
        }
        else if constexpr (std::is_same_v<T, PPtrRemapper>)
        {
            // Curves, gradients and rect offsets hold no references: the
            // handle is only made when missing.
            GetScriptingHandleNativeValue(command.fieldClass, field, value);
            // Nothing is transferred between the read above and the store below: the copied value
            // goes back unchanged, and the lasting effect is a live handle in a field that was
            // null.
            ScopedRemapperMetaFlags flags(TransferOf<T>(context), command.metaFlags);
            SetScriptingHandleNativeValue(command.fieldClass, value, field);
        }
        else
        {
            // Read into a default value: members the data lacks come out as defaults.
            if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
            {
                // With the field absent nothing is stored, so a null handle stays null and an
                // existing one keeps its value. The binary readers have no such case and go on to
                // the store.
                if (!ReadStoredValue(TransferOf<T>(context), command.fieldName, value))
                    return;
            }
            else
                TransferOf<T>(context).Transfer(value, command.fieldName, command.metaFlags);
            // An existing handle is reused and only its native value is overwritten, so other
            // references to the same managed object see the new value too. A handle is made only
            // for a null field.
            SetScriptingHandleNativeValue(command.fieldClass, value, field);
        }
    }
}

template <class H, class T> void HandleArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    dynamic_array<H> values(kMemTempAlloc);
    if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        T& builder = TransferOf<T>(context);
        DeclareScriptArray(builder, command.fieldName, command.metaFlags, false,
                           [&]
                           {
                               H element{};
                               builder.Transfer(element, CommonString("data"));
                           });
    }
    else if constexpr (std::is_same_v<T, BinaryStreamWriter>)
    {
        // Null elements are written as default values and stay null in the script's array.
        CopyScriptingHandleArrayToNative(slot.array, slot.length, values);
        WriteBinaryValues(TransferOf<T>(context), values.data(), int32_t(values.size()));
    }
    else if constexpr (std::is_same_v<T, PPtrRemapper>)
    {
        // As with single handles, the round trip remaps nothing but fills the gaps: an array of
        // three with a null in the middle comes out with three live handles.
        CopyScriptingHandleArrayToNative(slot.array, slot.length, values);
        ScopedRemapperMetaFlags flags(TransferOf<T>(context), command.metaFlags);
        CopyNativeToScriptingHandleArray(values, slot, command.valueClass);
    }
    else
    {
        if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
        {
            if (!ReadStoredValues(TransferOf<T>(context), command.fieldName, values))
                return;
        }
        else
            ReadBinaryValues(TransferOf<T>(context), values);
        // When the stored count equals the current length, the array and its live handles are
        // reused. Otherwise the slot gets a new array and each element receives its own handle.
        CopyNativeToScriptingHandleArray(values, slot, command.valueClass);
    }
}

// Styles --------------------------------------------------------------------------

// The read style's managed object finishes its own setup from the record
// (its font and state objects); an exception is logged by the invocation.
void FinishReadStyle(System::Object* style)
{
    if (style == nullptr)
        return;
    // Has to run after the native record has been stored, because the managed method builds on
    // what the record holds. A class without this method is skipped.
    ScriptingInvocation invocation(style, "InternalOnAfterDeserialize");
    if (invocation.GetMethod() != nullptr)
        invocation.Invoke(nullptr);
}

void StoreStyle(const Nakri::ClassInfo* styleClass, const ScriptGUIStyle& value, System::Object** field)
{
    // Creation can fail and leave the field null; the pointer lookup below then gives null and the
    // value is dropped without an error.
    if (*field == nullptr)
        *field = NewScriptingHandle(styleClass);
    if (GUIStyle* native = GetScriptingHandleNativePointer<GUIStyle>(*field))
        *native = value.style;
}

// A null handle is made first (and kept in the field only when keep is set).
ScriptGUIStyle CopyStyleOut(const Nakri::ClassInfo* styleClass, System::Object** field, bool keep)
{
    // With keep unset, a null field yields the values the style's constructor sets up, through a
    // handle that is used here and not stored. If no handle can be made, the result is the default
    // record.
    ScriptGUIStyle value;
    System::Object* handle = *field != nullptr ? *field : NewScriptingHandle(styleClass);
    if (keep)
        *field = handle;
    if (const GUIStyle* native = GetScriptingHandleNativePointer<GUIStyle>(handle))
        value.style = *native;
    return value;
}

template <class T> void StyleField(const SerializationCommand& command, CommandExecutionContext& context)
{
    T& transfer = TransferOf<T>(context);
    if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        ScriptGUIStyle value;
        transfer.Transfer(value, command.fieldName, command.metaFlags);
        return;
    }
    else
    {
        System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
        if constexpr (std::is_same_v<T, BinaryStreamWriter>)
        {
            // Writing must not change the script object, so a handle made for a null field is not
            // kept.
            ScriptGUIStyle value = CopyStyleOut(command.fieldClass, field, false);
            transfer.Transfer(value, command.fieldName, command.metaFlags);
        }
        else if constexpr (std::is_same_v<T, PPtrRemapper>)
        {
            // Styles do hold references (backgrounds and font), so unlike the other handles they
            // are really remapped: copied out, visited, stored back. Starting from a copy of the
            // native record also preserves members that Transfer does not visit.
            ScriptGUIStyle value = CopyStyleOut(command.fieldClass, field, true);
            // The traits call below takes no flags argument, so the command's flags are pushed
            // here. The object has to outlive that call, since its destructor takes them off
            // again.
            ScopedRemapperMetaFlags flags(transfer, command.metaFlags);
            SerializeTraits<ScriptGUIStyle>::Transfer(value, transfer);
            StoreStyle(command.fieldClass, value, field);
        }
        else
        {
            // Read into a new record: members the data lacks come out as defaults.
            ScriptGUIStyle value;
            if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
            {
                if (!ReadStoredValue(transfer, command.fieldName, value))
                    return;
            }
            else
                transfer.Transfer(value, command.fieldName, command.metaFlags);
            StoreStyle(command.fieldClass, value, field);
            // StoreStyle may have just made the handle, so the field is read again here and not
            // through a pointer taken earlier.
            FinishReadStyle(*field);
        }
    }
}

void CopyStyleArrayOut(const ScriptArraySlot& slot, dynamic_array<ScriptGUIStyle>& values)
{
    // A null element gives the default record here, with no constructor run, whereas a null single
    // field goes through a temporary handle in CopyStyleOut.
    values.clear();
    values.resize(size_t(slot.length < 0 ? 0 : slot.length));
    System::Object** elements =
        slot.array != nullptr ? reinterpret_cast<System::Object**>(slot.array->GetElements()) : nullptr;
    for (size_t i = 0; i < values.size(); ++i)
        if (const GUIStyle* native = GetScriptingHandleNativePointer<GUIStyle>(elements[i]))
            values[i].style = *native;
}

void StoreStyleArray(const dynamic_array<ScriptGUIStyle>& values, ScriptArraySlot& slot,
                     const Nakri::ClassInfo* styleClass, bool finish)
{
    // The element pointer below is taken after this call because the slot may hold another array
    // by then.
    ResizeScriptingClassArray(slot, styleClass, int32_t(values.size()));
    if (slot.array == nullptr)
        return;
    System::Object** elements = reinterpret_cast<System::Object**>(slot.array->GetElements());
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Null elements become live handles, for remapping as well as for reading. The managed
        // setup runs only with finish set, which the reading path does and the remapping path does
        // not.
        StoreStyle(styleClass, values[i], &elements[i]);
        if (finish)
            FinishReadStyle(elements[i]);
    }
}

template <class T> void StyleArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    T& transfer = TransferOf<T>(context);
    dynamic_array<ScriptGUIStyle> values(kMemTempAlloc);
    if constexpr (std::is_same_v<T, TypeTreeBuilder>)
    {
        DeclareScriptArray(transfer, command.fieldName, command.metaFlags, false,
                           [&]
                           {
                               ScriptGUIStyle element;
                               transfer.Transfer(element, CommonString("data"));
                           });
    }
    else if constexpr (std::is_same_v<T, BinaryStreamWriter>)
    {
        CopyStyleArrayOut(slot, values);
        WriteBinaryValues(transfer, values.data(), int32_t(values.size()));
    }
    else if constexpr (std::is_same_v<T, PPtrRemapper>)
    {
        CopyStyleArrayOut(slot, values);
        ScopedRemapperMetaFlags flags(transfer, command.metaFlags);
        // One set of pushed flags covers all elements, and each is remapped in the temporary array
        // before any is stored back.
        for (ScriptGUIStyle& value : values)
            SerializeTraits<ScriptGUIStyle>::Transfer(value, transfer);
        StoreStyleArray(values, slot, command.valueClass, false);
    }
    else
    {
        if constexpr (std::is_same_v<T, TypeTreeConvertingReader>)
        {
            if (!ReadStoredValues(transfer, command.fieldName, values))
                return;
        }
        else
            ReadBinaryValues(transfer, values);
        StoreStyleArray(values, slot, command.valueClass, true);
    }
}

template <class N, class T> void SetValueRow(TransferCommandTableEntry& entry)
{
    entry.fieldExecutor = &ValueField<N, T>;
    entry.arrayExecutor = &ValueArray<N, T>;
}

template <class H, class T> void SetHandleRow(TransferCommandTableEntry& entry)
{
    entry.fieldExecutor = &HandleField<H, T>;
    entry.arrayExecutor = &HandleArray<H, T>;
}

template <class T> void FillRows(TransferCommandTable& table)
{
    // Rows past the end of the table give null and are skipped, so a shorter table is filled as
    // far as it reaches. Rows not named below keep the executors they had.
    auto row = [&](size_t index) -> TransferCommandTableEntry*
    { return index < table.rows.size() ? &table.rows[index] : nullptr; };
    if (auto* entry = row(4))
        SetValueRow<Vector3f, T>(*entry);
    if (auto* entry = row(5))
        SetValueRow<Vector2f, T>(*entry);
    if (auto* entry = row(6))
        SetValueRow<Quaternionf, T>(*entry);
    if (auto* entry = row(7))
        SetValueRow<ColorRGBAf, T>(*entry);
    if (auto* entry = row(8))
        SetValueRow<AABB, T>(*entry);
    if (auto* entry = row(13))
        SetValueRow<Vector4f, T>(*entry);
    if (auto* entry = row(14))
        SetValueRow<Rectf, T>(*entry);
    if (auto* entry = row(15))
        SetValueRow<ScriptMatrix4x4, T>(*entry);
    if (auto* entry = row(16))
        SetValueRow<ColorRGBA32, T>(*entry);
    if (auto* entry = row(17))
        SetValueRow<BitField, T>(*entry);
    if (auto* entry = row(18))
        SetValueRow<ScriptPropertyName, T>(*entry);
    if (auto* entry = row(19))
        SetHandleRow<AnimationCurve, T>(*entry);
    if (auto* entry = row(20))
        SetHandleRow<Gradient, T>(*entry);
    if (auto* entry = row(21))
        SetHandleRow<RectOffsetRecord, T>(*entry);
    // Only present with the GUI module.
    if (auto* entry = row(27))
    {
        // Styles need their own executors instead of SetHandleRow: they contain references to
        // remap, and after a read the managed object has to finish its setup.
        entry->fieldExecutor = &StyleField<T>;
        entry->arrayExecutor = &StyleArray<T>;
    }
}
} // namespace

System::Object* NewScriptingHandle(const Nakri::ClassInfo* handleClass)
{
    // Passes a missing class on as a null handle, which the callers take as nothing to copy.
    if (handleClass == nullptr)
        return nullptr;
    System::Object* handle = NewScriptingObject(handleClass);
    // The constructor is what makes the native value. Without this call the handle would have none
    // to copy from or into.
    if (handle != nullptr)
        RunScriptingObjectConstructor(handle);
    return handle;
}

// The kind fixes the transfer type of each executor stored, so the table must later be run only
// with a transfer of that same type. An unlisted kind leaves the table unchanged. A new transfer
// kind needs a case here and a matching branch in each executor template.
void FillValueTransferRows(TransferCommandTable& table, int32_t kind)
{
    switch (kind)
    {
    case kCommandKeyStreamReader:
        FillRows<BinaryStreamReader>(table);
        break;
    case kCommandKeyStreamReaderSwapped:
        FillRows<BinaryStreamReaderSwapped>(table);
        break;
    case kCommandKeyStreamWriter:
        FillRows<BinaryStreamWriter>(table);
        break;
    case kCommandKeyConvertingReader:
        FillRows<TypeTreeConvertingReader>(table);
        break;
    case kCommandKeyTypeTreeBuilder:
        FillRows<TypeTreeBuilder>(table);
        break;
    case kCommandKeyRemapper:
        FillRows<PPtrRemapper>(table);
        break;
    default:
        break;
    }
}
