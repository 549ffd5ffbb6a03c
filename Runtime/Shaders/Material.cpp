/*
 * Turns a shader reference, saved values and keywords into a SharedMaterialData record that passes
 * are applied from. BuildProperties copies the shader's default sheet, lays the saved values over
 * it and marks the record valid; setters then write the sheet, and the saved maps where those hold
 * the name. The record is reference counted, so a writer first swaps in a private copy if someone
 * else holds it. Setters only mark the hashes stale; SetPassWithShader and
 * AcquireSharedMaterialData renew them. Serialization stores the settings and saved maps, not the
 * sheet, which AfterLoad builds again.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderRenderState.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
// The first two are made on request by their getters, the third when engine graphics are
// initialised, so each of them can be null.
Material* s_DefaultMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
Material* s_MissingMaterial = nullptr;

constexpr size_t kSharedDataAlignment = 16;
// Keyword strings shorter than this are split without a heap allocation.
constexpr size_t kKeywordStackBuffer = 2000;

SharedMaterialData* NewSharedData()
{
    // Raw aligned memory with the record constructed in place. The caller owns the reference and
    // gives it up with Release.
    void* memory = NewWithLabel(sizeof(SharedMaterialData), kMemMaterial, kSharedDataAlignment, __FILE__, __LINE__);
    return new (CorvaPlacementTag(), memory) SharedMaterialData(kMemMaterial);
}

// The copy's sheet goes into the same block as the record: a copy-on-write
// makes one allocation (or none, when a released copy's block is kept), and
// the last release frees it whole.
SharedMaterialData* CopySharedData(const SharedMaterialData& source)
{
    return SharedMaterialData::CreateCopy(source);
}

Tintwork::Pass* ShaderWideShadowCaster(const Shader& shader)
{
    // The reported index is dropped: callers need only the pass, which may be null.
    int passIndex = 0;
    return shader.GetShaderWideShadowCasterPass(passIndex);
}

// A plain loop: the lists are a few names long.
bool Contains(const dynamic_array<int32_t>& names, int32_t name)
{
    for (const int32_t entry : names)
        if (entry == name)
            return true;
    return false;
}

void MaterialsOnShaderChange(Shader* shader)
{
    OnShaderChangedForMaterials(shader);
}

void CreateMissingMaterial()
{
    // A repeated graphics initialisation keeps the material already made.
    if (s_MissingMaterial != nullptr)
        return;
    s_MissingMaterial = Material::AllocateMaterialObject(4, kMemBaseObject);
    if (s_MissingMaterial != nullptr)
        s_MissingMaterial->SetHideFlags(Material::kEngineMaterialHideFlags);
}

void InitializeMaterialClass()
{
    EngineCallbacks::Get().initializedEngineGraphics.Register(&CreateMissingMaterial);
    GetShaderChangeMaterialCallbacks().Register(&MaterialsOnShaderChange);
}

void CleanupMaterialClass()
{
    EngineCallbacks::Get().initializedEngineGraphics.Unregister(&CreateMissingMaterial);
    GetShaderChangeMaterialCallbacks().Unregister(&MaterialsOnShaderChange);
    // Only the pointers are dropped here; the materials themselves are not destroyed.
    s_DefaultMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
    s_MissingMaterial = nullptr;
}

Material* CreateGlobalMaterial(const char* shaderName)
{
    ScriptMapper* mapper = GetScriptMapper();
    // A missing mapper and an unknown name both end at the error shader.
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName, kMemString)) : nullptr;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    // Nothing to name the material after: tried again on the next request.
    if (shader == nullptr)
        return nullptr;
    return Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
}

// A CRC-32 fed through a buffer; each piece added is at most the buffer's size.
class CRCBlockWriter
{
public:
    void Add(const void* data, size_t size)
    {
        // A piece is never split: with 500 of the 512 bytes used, adding 24 first flushes the 500
        // and then starts again at offset 0.
        if (m_Used + size > sizeof(m_Buffer))
            Flush();
        std::memcpy(m_Buffer + m_Used, data, size);
        m_Used += size;
    }
    uint32_t End()
    {
        // Whatever is still buffered belongs to the checksum, so it goes in before the closing
        // step.
        Flush();
        return CRC32End(m_CRC);
    }

private:
    void Flush()
    {
        m_CRC = CRC32Update(m_CRC, m_Buffer, m_Used);
        m_Used = 0;
    }
    uint8_t m_Buffer[512];
    size_t m_Used = 0;
    uint32_t m_CRC = kCRC32Begin;
};
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Material, &InitializeMaterialClass, nullptr, &CleanupMaterialClass);

void Material::InitializeClass()
{
    InitializeMaterialClass();
}

void Material::CleanupClass()
{
    CleanupMaterialClass();
}

Material::Material(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_ShaderKeywords(kMemString) {}

Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    m_SharedMaterialData = nullptr;
    // Clears a global that points here, so that the next GetDefaultMaterial or
    // GetStencilWriteMaterial makes a new material instead of returning this one.
    for (Material** global : {&s_DefaultMaterial, &s_StencilWriteMaterial, &s_MissingMaterial})
        if (*global == this)
            *global = nullptr;
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedMaterialData != nullptr)
    {
        // Set on the record even when it is shared, without the usual private copy: holders that
        // outlive the material then see that it is no longer valid.
        m_SharedMaterialData->SetFlag(SharedMaterialData::kValid, false);
        m_SharedMaterialData->Release();
        // Null tells the destructor that this reference has already been given back.
        m_SharedMaterialData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

size_t Material::GetReportedMemorySize() const
{
    size_t size = Super::GetReportedMemorySize();
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->IsValid())
    {
        const ShaderPropertySheet& sheet = m_SharedMaterialData->properties;
        // Names and descriptors take four bytes each: ten of both add 80 bytes to the values and
        // the sheet object.
        size += sheet.GetValueSize() + sheet.GetNames().size() * sizeof(int32_t) +
                sheet.GetDescriptors().size() * sizeof(uint32_t) + sizeof(ShaderPropertySheet);
    }
    return size;
}

// Null when the reference does not resolve; GetShader is the variant that falls back to the error
// shader.
Shader* Material::ResolveOwnShader() const
{
    return m_Shader.Resolve();
}

// Remembers the last resolve for the setters. The pointer is reused while the reference has the
// same instance ID and the destroy count has not moved, so it cannot outlive its shader. A failed
// resolve is not reused, because a null pointer fails the first test; a shader that arrives later
// is therefore found by the next call.
[[gnu::always_inline]] inline Shader* Material::ResolveOwnShaderForChange()
{
    const int32_t id = m_Shader.GetInstanceID();
    const uint64_t destroyed = GetShaderDestroyCount();
    if (m_ChangeShader != nullptr && id == m_ChangeShaderID && destroyed == m_ChangeShaderDestroyCount)
        return m_ChangeShader;
    m_ChangeShader = m_Shader.Resolve();
    m_ChangeShaderID = id;
    m_ChangeShaderDestroyCount = destroyed;
    return m_ChangeShader;
}

Shader* Material::GetShader() const
{
    Shader* shader = ResolveOwnShader();
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::CreateSharedDataIfNone()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = NewSharedData();
}

// Afterwards the record exists, since BuildWouldMissAgain is false without one and BuildProperties
// makes one first. It may still not be ready when no shader was found, so callers that draw test
// it again.
[[gnu::always_inline]] inline void Material::EnsurePropertiesValid()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->IsReady()) [[unlikely]]
        if (!BuildWouldMissAgain())
            BuildProperties();
}

// True while nothing that could change the outcome has changed. A miss noted at arrival count 12
// holds back further builds until the count moves to 13 or the material refers to another shader.
bool Material::BuildWouldMissAgain() const
{
    return m_BuildMissed && m_SharedMaterialData != nullptr && !m_SharedMaterialData->IsValid() &&
           m_BuildMissShaderID == m_Shader.GetInstanceID() && m_BuildMissArrivals == GetShaderArrivalCount();
}

// Needed before a direct write to the record. It may replace m_SharedMaterialData, so pointers and
// references into the old record, its sheet included, have to be fetched again afterwards.
void Material::UnshareMaterialData()
{
    if (m_SharedMaterialData != nullptr && !m_SharedMaterialData->IsUniquelyOwned())
        CopySharedDataForWriting();
}

void Material::CopySharedDataForWriting()
{
    // Our reference is given up only after the copy, as the other holders may drop theirs while
    // the source is being read.
    SharedMaterialData* copy = CopySharedData(*m_SharedMaterialData);
    m_SharedMaterialData->Release();
    m_SharedMaterialData = copy;
}

// Every setter comes here: the record is only copied (or made) when it must be.
inline ShaderPropertySheet& Material::WritableSheet()
{
    // A new record has no other holder, so the ownership test is needed only for one that was
    // there before.
    if (m_SharedMaterialData == nullptr) [[unlikely]]
        m_SharedMaterialData = NewSharedData();
    else if (!m_SharedMaterialData->IsUniquelyOwned())
        CopySharedDataForWriting();
    return m_SharedMaterialData->properties;
}

// Puts the new object through Reset and AfterLoad, as callers rely on: the result has a record
// even when no shader is set, which is why CreateMaterial writes to it without a null test.
Material* Material::AllocateMaterialObject(int32_t mode, MemLabel label)
{
    Object* object = CreateObjectFromType(&TypeRecords::Material, 0, label, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Material* material = static_cast<Material*>(object);
    material->Reset();
    material->AfterLoad(mode);
    return material;
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(ResolveOwnShader());
}

void Material::ResetWithShader(Shader* shader)
{
    CreateSharedDataIfNone();
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->SetFlag(SharedMaterialData::kValid, false);
    // The remembered entries point into the maps cleared next, so they are forgotten first.
    ForgetSavedEntries();
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    UnshareMaterialData();
    m_SharedMaterialData->shader = shader;
    // With neither a shader nor the error shader there is nothing to build from: the record stays
    // empty and not valid, and the settings below keep their values.
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    ApplyShaderChange();
}

void Material::ApplyShaderChange()
{
    // A custom queue does not survive a shader change: -1 sends GetRenderQueue back to the
    // shader's own queue. Code that wants both sets the shader first and the queue after it.
    m_CustomRenderQueue = -1;
    SetTagOverride(shadertag::kRenderType, 0);
    UnshareMaterialData();
    // The set in the record is derived from the string. It is parsed ahead of BuildProperties,
    // which hashes the shadow caster with these keywords.
    ParseShaderKeywordString(m_ShaderKeywords, m_SharedMaterialData->keywords);
    BuildProperties();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    ApplyShaderChange();
}

void Material::SetShaderKeywords(const char* keywords)
{
    // The string is kept as given, because it is what gets saved and what a later shader change
    // parses again.
    m_ShaderKeywords.assign(keywords);
    ShaderKeywordSet set;
    ParseShaderKeywordString(m_ShaderKeywords, set);
    CreateSharedDataIfNone();
    UnshareMaterialData();
    m_SharedMaterialData->keywords = set;
}

void Material::SetEnableInstancingVariants(bool enable)
{
    // Held twice: the member is serialized, while the flag travels with the record to its holders.
    m_EnableInstancingVariants = enable;
    CreateSharedDataIfNone();
    UnshareMaterialData();
    m_SharedMaterialData->SetFlag(SharedMaterialData::kInstancing, enable);
}

// Derives the record from the members just loaded: keywords from their string, instancing from its
// member, the sheet from shader defaults and saved values. The sheet is emptied first, so no old
// values stay if no shader is found. The mode is not used.
void Material::AfterLoad(int32_t /*mode*/)
{
    Super::AfterLoad(0);
    CreateSharedDataIfNone();
    UnshareMaterialData();
    ParseShaderKeywordString(m_ShaderKeywords, m_SharedMaterialData->keywords);
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->SetFlag(SharedMaterialData::kValid, false);
    m_SharedMaterialData->SetFlag(SharedMaterialData::kInstancing, m_EnableInstancingVariants);
    BuildProperties();
}

// Assumes failure until a shader is in hand: the miss is noted first and taken back only once the
// sheet is filled. Both early returns therefore leave a miss that BuildWouldMissAgain recognises.
void Material::BuildProperties()
{
    CreateSharedDataIfNone();
    // Taken before looking: a shader made by the lookup itself ticks it.
    m_BuildMissed = true;
    m_BuildMissShaderID = m_Shader.GetInstanceID();
    m_BuildMissArrivals = GetShaderArrivalCount();
    Shader* shader = GetShader();
    if (shader == nullptr)
    {
        // Logged once and not at each attempt, since setters and draws can lead here again and
        // again.
        if (!m_ReportedNoShader)
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Material '%s' has no shader and the error shader is missing; it draws nothing", GetName());
        m_ReportedNoShader = true;
        return;
    }
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr)
        return;
    UnshareMaterialData();
    ShaderPropertySheet& sheet = m_SharedMaterialData->properties;
    // The order decides which value wins: defaults fill the sheet, names the saved maps lack are
    // added from those defaults, and the saved values go on top. With a default of 1 and a saved
    // 0.5 the sheet ends at 0.5; with nothing saved it ends at 1, and 1 is saved from then on.
    if (const ShaderPropertySheet* defaults = runtime->GetDefaultProperties())
    {
        sheet.CopyFrom(*defaults);
        AddMissingSavedProperties(m_SavedProperties, *defaults);
    }
    else
        sheet.Clear(false);
    ApplySavedProperties(m_SavedProperties, sheet);
    m_BuildMissed = false;
    // This can be the error shader, since GetShader falls back to it.
    m_SharedMaterialData->shader = shader;
    m_SharedMaterialData->SetFlag(SharedMaterialData::kValid, true);
    m_SharedMaterialData->owner = GetInstanceID();
    // Comes last because it needs the valid flag; without it both hashes would stay 0.
    UpdateStateHashes();
}

void Material::UpdateStateHashes()
{
    CreateSharedDataIfNone();
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedMaterialData;
    // Cleared ahead of the early returns, so a material that cannot be hashed is not tried again
    // at each use.
    data.SetFlag(SharedMaterialData::kStale, false);
    data.shadowCasterHash = 0;
    data.stateHash = 0;
    // The material's own shader, without the error shader as a fallback: a material that has only
    // the error shader keeps both hashes at 0.
    Shader* shader = ResolveOwnShader();
    if (shader == nullptr || !data.IsValid())
        return;
    Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    const ShaderPropertySheet* global = GetGlobalShaderPassContext().properties;
    if (Tintwork::Pass* caster = ShaderWideShadowCaster(*shader))
        data.shadowCasterHash = ComputeShadowCasterHash(*caster, data.keywords, &data.properties, global);
    if (runtime == nullptr)
        return;
    // A shader whose state depends on no property keeps key 0, and its records are still ensured
    // for that key.
    if (!runtime->m_StatePropertyNames.empty())
        data.stateHash = ComputeStateKey(runtime->m_StatePropertyNames, &data.properties, global);
    runtime->EnsureStateRecords(data.stateHash, &data.properties, global);
}

// Inline in every setter: a call here cost about as much as the work.
[[gnu::always_inline]] inline void Material::NotePropertyChange(FastPropertyName name)
{
    Shader* shader = ResolveOwnShaderForChange();
    // A record that is not valid needs no mark, because a successful build computes the hashes
    // anyway.
    if (shader == nullptr || m_SharedMaterialData == nullptr || !m_SharedMaterialData->IsValid())
        return;
    if (!m_SharedMaterialData->IsUniquelyOwned())
        CopySharedDataForWriting();
    m_SharedMaterialData->shader = shader;
    // Already stale: the next use rehashes whatever the name is.
    if (m_SharedMaterialData->IsStale())
        return;
    // Only names read by the shadow caster or the render state matter. Changing a colour that
    // neither refers to leaves the flag clear and the hashes in force.
    const Tintwork::Pass* caster = ShaderWideShadowCaster(*shader);
    const Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader();
    if ((caster != nullptr && Contains(caster->m_ReferencedNames, name.index)) ||
        (runtime != nullptr && Contains(runtime->m_StatePropertyNames, name.index)))
        m_SharedMaterialData->SetFlag(SharedMaterialData::kStale, true);
}

void Material::OnPropertyChanged(FastPropertyName name)
{
    NotePropertyChange(name);
}

// The saved values stay, and the next build fills the sheet from them again. Values held by the
// sheet alone, such as matrices and arrays, are lost.
void Material::InvalidateProperties()
{
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->SetFlag(SharedMaterialData::kValid, false);
}

// The caller owns the added reference and must release it. While it is held, setters copy the
// record instead of changing it, so the holder's values stay fixed. The record can still be not
// ready when no shader was found.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsurePropertiesValid();
    if (m_SharedMaterialData->IsStale())
        UpdateStateHashes();
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

// Never builds or rehashes; null means that the work of AcquireSharedMaterialData would be needed
// first.
SharedMaterialData* Material::AcquireSharedMaterialDataIfValid()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->IsValid() || m_SharedMaterialData->IsStale())
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

void Material::SetTagOverride(ShaderTagID tag, ShaderTagID value)
{
    CreateSharedDataIfNone();
    UnshareMaterialData();
    m_SharedMaterialData->SetTagOverride(tag, value);
}

int32_t Material::GetRenderQueue() const
{
    // 0 is a custom queue like any other; only a negative value defers to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const Shader* shader = GetShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->m_Queue : kDefaultRenderQueue;
}

int Material::GetPassCount() const
{
    const Shader* shader = GetShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return 0;
    // The sign is tested before the conversion to size_t, where -1 would turn into a huge index.
    const int active = shader->GetActiveSubShaderIndex();
    if (active < 0 || size_t(active) >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(size_t(active))->GetPassCount();
}

// Gives -1, with the context untouched, when the runtime shader, the subshader or the pass does
// not exist.
int32_t Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= runtime->GetSubShaderCount())
        return -1;
    const Tintwork::SubShader& subShader = *runtime->GetSubShader(size_t(subShaderIndex));
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    return SetPassWithShader(*subShader.GetPass(passIndex), context, shader, passIndex);
}

int32_t Material::SetPassWithShader(Tintwork::Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex)
{
    EnsurePropertiesValid();
    // Nothing to draw with: neither the shader nor the error shader exists.
    if (!m_SharedMaterialData->IsReady())
        return -1;
    // The record is applied as it stands, so hashes left stale by setters are renewed first.
    if (m_SharedMaterialData->IsStale())
        UpdateStateHashes();
    return SharedMaterialData::ApplyPass(*m_SharedMaterialData, context, shader, pass, passIndex, nullptr, nullptr);
}

// Properties.

namespace
{
// The saved map's entry for the name, remembered with the name for the next
// call (the caller forgets it whenever the map may have changed).
template <class Map>
typename Map::mapped_type* FindRememberedSavedEntry(Map& map, FastPropertyName name,
                                                     typename Map::mapped_type*& entry, int32_t& entryName)
{
    // A null entry means that nothing is remembered. Setting one float again and again searches
    // the map once, but a miss is not remembered, so a name without a saved entry is looked up at
    // each call.
    if (entry != nullptr && entryName == name.index)
        return entry;
    auto saved = map.find(name);
    if (saved == map.end())
        return nullptr;
    entry = &saved->second;
    entryName = name.index;
    return entry;
}
} // namespace

inline float* Material::FindSavedFloat(FastPropertyName name)
{
    return FindRememberedSavedEntry(m_SavedProperties.m_Floats, name, m_SavedFloatEntry, m_SavedFloatName);
}

inline ColorRGBAf* Material::FindSavedColor(FastPropertyName name)
{
    return FindRememberedSavedEntry(m_SavedProperties.m_Colors, name, m_SavedColorEntry, m_SavedColorName);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    // The build comes first because it overwrites the sheet: a value written before it would give
    // way to the default or the saved one.
    EnsurePropertiesValid();
    // The saved map is what a rebuild and the serialized form draw on. A name without an entry
    // gets none here, so its value lives in the sheet alone.
    if (ColorRGBAf* saved = FindSavedColor(name))
        *saved = color;
    WritableSheet().SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    NotePropertyChange(name);
}

void Material::SetColorComponent(FastPropertyName name, int component, float value)
{
    EnsurePropertiesValid();
    ColorRGBAf* saved = FindSavedColor(name);
    // The components lie one after another from r, so component 2 is b. An index outside 0 to 3
    // leaves the saved colour alone.
    if (saved != nullptr && component >= 0 && component < 4)
        (&saved->r)[component] = value;
    WritableSheet().SetVectorComponent(name, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    NotePropertyChange(name);
}

// Colours are kept as vectors in the sheet, so this also reads what SetVector wrote. An absent
// name gives zeros, alpha included.
ColorRGBAf Material::GetColor(FastPropertyName name)
{
    EnsurePropertiesValid();
    const ShaderPropertySheet& sheet = m_SharedMaterialData->properties;
    const int index = sheet.FindProperty(name, kShaderParamVector);
    if (index < 0)
        return ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f};
    const Vector4f v = sheet.GetVector(index);
    return ColorRGBAf{v.x, v.y, v.z, v.w};
}

void Material::SetFloat(FastPropertyName name, float value)
{
    EnsurePropertiesValid();
    if (float* saved = FindSavedFloat(name))
        *saved = value;
    WritableSheet().SetFloat(name, value);
    NotePropertyChange(name);
}

float Material::GetFloat(FastPropertyName name)
{
    EnsurePropertiesValid();
    const ShaderPropertySheet& sheet = m_SharedMaterialData->properties;
    const int index = sheet.FindProperty(name, kShaderParamFloat);
    // An absent name and a stored 0 look the same here; HasProperty tells them apart.
    return index < 0 ? 0.0f : sheet.GetFloat(index);
}

// Unlike SetColor this writes the sheet alone, as do SetMatrix and the array setters, so the value
// lasts only until the sheet is next rebuilt.
void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    EnsurePropertiesValid();
    WritableSheet().SetVector(name, value);
    NotePropertyChange(name);
}

void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    EnsurePropertiesValid();
    WritableSheet().SetMatrix(name, value);
    NotePropertyChange(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int count)
{
    EnsurePropertiesValid();
    WritableSheet().SetArrayProperty(name, kShaderParamFloat, values, count);
    NotePropertyChange(name);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int count)
{
    EnsurePropertiesValid();
    WritableSheet().SetArrayProperty(name, kShaderParamVector, values, count);
    NotePropertyChange(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    EnsurePropertiesValid();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // The saved reference is updated whether or not the shader resolves below, so a later build
    // can still pick the texture up.
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    ShaderPropertySheet& sheet = WritableSheet();
    const Shader* shader = ResolveOwnShaderForChange();
    // The sheet takes the texture only when the material's own shader is there and has its runtime
    // form.
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
        sheet.SetTexture(TexturePropertyNames(name), texture);
    NotePropertyChange(name);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    EnsurePropertiesValid();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // Read from the saved reference and not from the sheet: a texture set under a name without a
    // saved entry reads back as null.
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Resolve() : nullptr;
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    EnsurePropertiesValid();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    WritableSheet().SetTextureScaleOffset(TexturePropertyNames(name), scale, offset);
    NotePropertyChange(name);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    EnsurePropertiesValid();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end() && component >= 0 && component < 4)
    {
        CorvaTexEnv& env = saved->second;
        // Components 0 and 1 are the scale, 2 and 3 the offset, so component 2 changes m_Offset.x.
        float* parts[4] = {&env.m_Scale.x, &env.m_Scale.y, &env.m_Offset.x, &env.m_Offset.y};
        *parts[component] = value;
    }
    WritableSheet().SetTextureScaleOffsetComponent(TexturePropertyNames(name), component, value);
    NotePropertyChange(name);
}

bool Material::HasProperty(FastPropertyName name)
{
    EnsurePropertiesValid();
    return m_SharedMaterialData->properties.HasProperty(name);
}

// Covers the shader, the keywords and the saved maps; values held by the sheet alone do not count.
// Name identifiers and instance IDs are given out at run time, so the result serves to compare
// materials within one run and not to be stored.
uint32_t Material::ComputeCRC() const
{
    // The bytes are gathered in a buffer and checksummed a block at a time:
    // one call per field would checksum a handful of bytes per call.
    CRCBlockWriter crc;
    const int32_t shader = m_Shader.GetInstanceID();
    crc.Add(&shader, sizeof(shader));
    // Without a record an empty set goes in, so the same number of bytes is added either way.
    const ShaderKeywordSet keywords =
        m_SharedMaterialData != nullptr ? m_SharedMaterialData->keywords : ShaderKeywordSet();
    crc.Add(keywords.words, sizeof(keywords.words));
    for (const auto& [name, env] : m_SavedProperties.m_TexEnvs)
    {
        // Checksummed as raw bytes, so the record types must have no padding, whose content would
        // be undefined.
        const SavedTexEnvRecord record{name.index,     env.m_Scale.x,  env.m_Scale.y,
                                       env.m_Offset.x, env.m_Offset.y, env.m_Texture.GetInstanceID()};
        crc.Add(&record, sizeof(record));
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        const SavedFloatRecord record{name.index, value};
        crc.Add(&record, sizeof(record));
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        const SavedColorRecord record{name.index, color.r, color.g, color.b, color.a};
        crc.Add(&record, sizeof(record));
    }
    return crc.End();
}

void Material::MarkDependencies(GenerateIDFunctor& collector) const
{
    // Only IDs are passed on, so nothing has to be resolved or loaded to report a dependency.
    collector.GenerateInstanceID(m_Shader.GetInstanceID(), kNoTransferMetaFlags);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        collector.GenerateInstanceID(entry.second.m_Texture.GetInstanceID(), kNoTransferMetaFlags);
}

// Creation and copies.

Material* Material::CreateMaterial(Shader& shader, uint32_t hideFlags)
{
    Material* material = AllocateMaterialObject(4, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    // Allocation has already run Reset and AfterLoad without this shader, so the properties have
    // to be built again once it is set.
    material->m_Shader = PPtr<Shader>(&shader);
    material->UnshareMaterialData();
    material->m_SharedMaterialData->shader = material->ResolveOwnShader();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(Material& source, uint32_t hideFlags)
{
    Material* material = AllocateMaterialObject(4, kMemBaseObject);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->m_SharedMaterialData->shader = material->ResolveOwnShader();
    // Merged before the build, which then lays the values over the shader's defaults. Values held
    // by the source's sheet alone do not come along.
    MergeSavedProperties(material->m_SavedProperties, source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(source);
    return material;
}

void Material::CopySettingsFrom(Material& source)
{
    // Makes sure that there is a record to write the settings into.
    EnsurePropertiesValid();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareMaterialData();
    const SharedMaterialData* from = source.m_SharedMaterialData;
    // The members above are copied by now. The second test covers a material copied onto itself,
    // where assign would read from the very list it is replacing.
    if (from == nullptr || from == m_SharedMaterialData)
        return;
    SharedMaterialData& to = *m_SharedMaterialData;
    to.keywords = from->keywords;
    to.tagOverrides.assign(from->tagOverrides.begin(), from->tagOverrides.end());
    to.disabledPasses.assign(from->disabledPasses.begin(), from->disabledPasses.end());
    to.SetFlag(SharedMaterialData::kInstancing, from->HasInstancing());
}

Material* Material::GetInstantiatedMaterial(Material* source, const Object& renderer, bool suppressEditModeError)
{
    if (source == nullptr)
        source = GetDefaultMaterial();
    if (source == nullptr)
        return nullptr;
    // Already this renderer's own copy: returning it keeps repeated calls from making a new
    // material each time.
    if (source->m_InstantiatedForRenderer == renderer.GetInstanceID())
        return source;
    if (!suppressEditModeError && !IsGamePlaying())
        LogReport(kLogModeError,
                  "Instantiating material due to calling renderer.material during edit mode. This will leak "
                  "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                  renderer.GetInstanceID());
    // The source's record is copied below, so it has to exist and should have its sheet filled by
    // then.
    source->EnsurePropertiesValid();
    // A procedural material's copy shares its textures until it is first rebuilt.
    Material* copy = nullptr;
    if (auto* procedural = dynamic_cast<ProceduralMaterial*>(source))
        copy = ProceduralMaterial::Clone(*procedural);
    else
        copy = AllocateMaterialObject(4, kMemBaseObject);
    if (copy == nullptr)
        return nullptr;
    core::string name(source->GetName(), kMemString);
    name.append(" (Instance)");
    copy->SetName(name.c_str());
    copy->m_Shader = source->m_Shader;
    copy->m_InstantiatedForRenderer = renderer.GetInstanceID();
    // Allocation gave the copy a record of its own, which is released before it is replaced.
    if (copy->m_SharedMaterialData != nullptr)
        copy->m_SharedMaterialData->Release();
    // Takes the sheet over as it is, with values that have no saved form, such as matrices; the
    // rebuild in CreateMaterialCopy leaves those behind.
    copy->m_SharedMaterialData = CopySharedData(*source->m_SharedMaterialData);
    // The record names its owner by instance ID, which from here on has to be the copy's.
    copy->m_SharedMaterialData->owner = copy->GetInstanceID();
    copy->CopySettingsFrom(*source);
    // The assignment below replaces the map contents that the remembered entries may point into.
    copy->ForgetSavedEntries();
    copy->m_SavedProperties = source->m_SavedProperties;
    return copy;
}

Material* Material::GetDefaultMaterial()
{
    if (s_DefaultMaterial == nullptr)
        s_DefaultMaterial = CreateGlobalMaterial("Standard");
    return s_DefaultMaterial;
}

Material* Material::GetStencilWriteMaterial()
{
    if (s_StencilWriteMaterial == nullptr)
        s_StencilWriteMaterial = CreateGlobalMaterial("Hidden/Internal-StencilWrite");
    return s_StencilWriteMaterial;
}

Material* Material::GetMissingMaterial()
{
    return s_MissingMaterial;
}

// Keywords.

void ParseShaderKeywordString(const core::string& keywords, ShaderKeywordSet& set)
{
    // Only the space separates names. Runs of spaces, and spaces at either end, give empty pieces
    // that are skipped, so A, two spaces and B enable just A and B.
    set.Reset();
    const size_t length = keywords.size();
    char stackBuffer[kKeywordStackBuffer];
    char* buffer = stackBuffer;
    // The terminator takes a byte: 1999 characters still fit the stack buffer and 2000 go to the
    // heap. As the whole string fits, so does each keyword in it.
    if (length + 1 > kKeywordStackBuffer)
        buffer = static_cast<char*>(CORVA_MALLOC(kMemTempAlloc, length + 1));
    const char* text = keywords.data();
    size_t begin = 0;
    while (begin <= length)
    {
        size_t end = begin;
        while (end < length && text[end] != ' ')
            ++end;
        if (end > begin)
        {
            std::memcpy(buffer, text + begin, end - begin);
            buffer[end - begin] = '\0';
            set.Enable(ShaderKeywordMap::Create(buffer));
        }
        // Steps over the space. After the last piece begin is length + 1, which ends the loop; an
        // empty string makes one pass that finds nothing.
        begin = end + 1;
    }
    if (buffer != stackBuffer)
        CORVA_FREE(kMemTempAlloc, buffer);
}

void OnShaderChangedForMaterials(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::Material, materials, false);
    // A shader goes while objects are being destroyed, with the object table
    // locked: loading the error shader then would take the persistent
    // manager's lock after the table's, against the lock order. It is loaded
    // at graphics start-up; without it the materials are left with no shader.
    Shader* error = shader != nullptr ? Shader::GetLoadedErrorShader() : nullptr;
    // The error shader itself going: its materials are left with no shader.
    if (error == shader)
        error = nullptr;
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        // The pointer is changed in the material's own copy, so a record held elsewhere is not
        // altered under its holder.
        material.UnshareMaterialData();
        material.RetargetDroppedShader(shader, error);
    }
}

// Changes only the plain pointer in the record. m_Shader keeps its reference, which a later build
// resolves afresh. The caller must have unshared the record before.
void Material::RetargetDroppedShader(const Shader* dropped, Shader* replacement)
{
    if (dropped != nullptr && m_SharedMaterialData != nullptr && m_SharedMaterialData->shader == dropped)
        m_SharedMaterialData->shader = replacement;
}

// The serialized form.

namespace
{
// The stream form of a texture slot. Its type string, field names and field order are part of the
// saved format.
struct StoredTexEnv
{
    PPtr<Texture> m_Texture;
    // Scale 1 and offset 0 leave texture coordinates unchanged when the stream gives no values.
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};

    static const char* GetTypeString() { return "CorvaTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Texture);
        TRANSFER(m_Scale);
        TRANSFER(m_Offset);
    }
};

// The key of property sheets of version 2 and older.
struct LegacyPropertyName
{
    core::string name{kMemString};

    // The type string differs from the struct's own name, as it stands for the key type in the
    // stream.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(name); }
};

// The two overloads let ReadSavedMap work with either form of key.
const core::string& KeyText(const core::string& key)
{
    return key;
}
const core::string& KeyText(const LegacyPropertyName& key)
{
    return key.name;
}

// A map in the stream held as a list, so that a reader sees every stored
// entry (repeated names included) before the first one wins.
template <class Key, class Value> struct StoredMap
{
    std::vector<std::pair<Key, Value>> entries;

    // Presented to the stream as a map although a vector holds the entries.
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries, kNoTransferMetaFlags);
    }
};

// Overloads of ToStored and FromStored for the three value types let one reader and one writer
// template serve all the maps; only the texture slot changes its form.
StoredTexEnv ToStored(const CorvaTexEnv& env)
{
    StoredTexEnv stored;
    stored.m_Texture = env.m_Texture;
    stored.m_Scale = env.m_Scale;
    stored.m_Offset = env.m_Offset;
    return stored;
}
CorvaTexEnv FromStored(const StoredTexEnv& stored)
{
    CorvaTexEnv env;
    env.m_Texture = stored.m_Texture;
    env.m_Scale = stored.m_Scale;
    env.m_Offset = stored.m_Offset;
    return env;
}
float ToStored(float value)
{
    return value;
}
float FromStored(float value)
{
    return value;
}
ColorRGBAf ToStored(const ColorRGBAf& color)
{
    return color;
}
ColorRGBAf FromStored(const ColorRGBAf& color)
{
    return color;
}

// Run-time identifiers depend on the order in which names were registered, so the stream gets the
// text instead.
core::string NameText(int32_t index)
{
    FastPropertyName name;
    name.index = index;
    return core::string(name.GetName(), kMemString);
}

template <class Key, class Map, class TransferFunction>
void ReadSavedMap(TransferFunction& transfer, Map& map, const char* name)
{
    // map.begin() stands inside decltype and is never evaluated, so an empty map does no harm.
    typedef decltype(ToStored(map.begin()->second)) Stored;
    StoredMap<Key, Stored> stored;
    transfer.Transfer(stored, name);
    // A field that was not read leaves the map as it was instead of emptying it.
    if (!transfer.DidReadLastField())
        return;
    map.clear();
    for (const auto& [key, value] : stored.entries)
    {
        FastPropertyName id;
        id.Init(KeyText(key).c_str());
        // emplace keeps an entry that is already there: of 0.2 and then 0.7 stored under one name,
        // 0.2 stays. Aliases of one built-in name share an identifier and so count as the same
        // name.
        map.emplace(id, FromStored(value));
    }
}

template <class Map, class TransferFunction> void WriteSavedMap(TransferFunction& transfer, Map& map, const char* name)
{
    typedef decltype(ToStored(map.begin()->second)) Stored;
    StoredMap<core::string, Stored> stored;
    // When not writing, the list goes to the transfer empty.
    if constexpr (TransferFunction::IsWriting())
    {
        for (const auto& [id, value] : map)
            stored.entries.emplace_back(NameText(id.index), ToStored(value));
        // Kept by id in memory, written in the names' byte order.
        std::stable_sort(stored.entries.begin(), stored.entries.end(),
                         [](const auto& a, const auto& b)
                         { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    }
    transfer.Transfer(stored, name);
}

struct SavedPropertiesField
{
    CorvaPropertySheet& sheet;

    static const char* GetTypeString() { return "CorvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // From version 3 the keys are plain strings; older data wraps each key in a struct with a
        // name field, which only a converting reader handles.
        transfer.SetVersion(3);
        if constexpr (TransferFunction::IsReading())
        {
            if constexpr (TransferFunction::IsConvertingReader())
                if (transfer.IsVersionAtMost(2))
                {
                    ReadSavedMap<LegacyPropertyName>(transfer, sheet.m_TexEnvs, "m_TexEnvs");
                    ReadSavedMap<LegacyPropertyName>(transfer, sheet.m_Floats, "m_Floats");
                    ReadSavedMap<LegacyPropertyName>(transfer, sheet.m_Colors, "m_Colors");
                    return;
                }
            ReadSavedMap<core::string>(transfer, sheet.m_TexEnvs, "m_TexEnvs");
            ReadSavedMap<core::string>(transfer, sheet.m_Floats, "m_Floats");
            ReadSavedMap<core::string>(transfer, sheet.m_Colors, "m_Colors");
        }
        else
        {
            WriteSavedMap(transfer, sheet.m_TexEnvs, "m_TexEnvs");
            WriteSavedMap(transfer, sheet.m_Floats, "m_Floats");
            WriteSavedMap(transfer, sheet.m_Colors, "m_Colors");
        }
    }
};
} // namespace

// A valid record has been through BuildProperties, which already completed the saved maps.
// Otherwise the defaults are added here, so that a material that was never built is still written
// with its shader's properties. Only its own shader is asked, not the error shader.
void Material::CompleteSavedFormForWriting()
{
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->IsValid())
        return;
    const Shader* shader = ResolveOwnShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime != nullptr && runtime->GetDefaultProperties() != nullptr)
        AddMissingSavedProperties(m_SavedProperties, *runtime->GetDefaultProperties());
}

template <class TransferFunction> void Material::TransferTagsAndPasses(TransferFunction& transfer)
{
    std::map<core::string, core::string> tags;
    std::vector<core::string> passes;
    if constexpr (TransferFunction::IsWriting())
        if (m_SharedMaterialData != nullptr)
        {
            for (const SharedMaterialData::TagOverride& entry : m_SharedMaterialData->tagOverrides)
                tags.emplace(GetShaderTagName(entry.first), GetShaderTagName(entry.second));
            for (ShaderTagID pass : m_SharedMaterialData->disabledPasses)
                passes.push_back(GetShaderTagName(pass));
        }
    transfer.Transfer(tags, "stringTagMap");
    // Taken right after its own field, because the next transfer changes the answer.
    const bool readTags = transfer.DidReadLastField();
    TransferAlignedVector(transfer, passes, "disabledShaderPasses");
    const bool readPasses = transfer.DidReadLastField();
    if constexpr (TransferFunction::IsReading())
    {
        CreateSharedDataIfNone();
        UnshareMaterialData();
        SharedMaterialData& data = *m_SharedMaterialData;
        // Has to exist before the first RegisterShaderTag call below, as it counts what this
        // material adds; it is asked at the end whether the limit was passed.
        ShaderTagBudget budget;
        if (readTags)
        {
            data.tagOverrides.clear();
            for (const auto& [name, value] : tags)
            {
                // The empty name also has tag 0, so a 0 means refused only when the text is not
                // empty.
                const SharedMaterialData::TagOverride entry(RegisterShaderTag(name), RegisterShaderTag(value));
                // A name the tag budget refused leaves its override out.
                if ((entry.first == 0 && !name.empty()) || (entry.second == 0 && !value.empty()))
                    continue;
                // The map comes sorted by text but the list is kept sorted by tag, so each place
                // is searched for: with tags 4 and 9 stored, 6 goes between them and a second 4 is
                // dropped.
                auto at = std::lower_bound(data.tagOverrides.begin(), data.tagOverrides.end(), entry,
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
                // Names that differ only in letter case are one tag: the first stays.
                if (at == data.tagOverrides.end() || at->first != entry.first)
                    data.tagOverrides.insert(at, entry);
            }
        }
        if (readPasses)
        {
            // Unlike the overrides, the disabled passes keep their stream order, and repeats are
            // not filtered out.
            data.disabledPasses.clear();
            for (const core::string& name : passes)
                if (const ShaderTagID pass = RegisterShaderTag(name); pass != 0 || name.empty())
                    data.disabledPasses.push_back(pass);
        }
        if (budget.Exceeded())
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "Material '%s' names more than %d new tags, or one longer than %zu bytes; those tags are "
                            "left out",
                            GetName(), kMaxNewShaderTagsPerObject, kMaxShaderTagNameLength);
    }
}

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kClassVersion);
    // A remap changes object references only, so just the base class, the shader and the saved
    // textures are visited.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        Super::Transfer(transfer);
        TRANSFER(m_Shader);
        for (auto& entry : m_SavedProperties.m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
    }
    else
    {
        if constexpr (TransferFunction::IsWriting())
            CompleteSavedFormForWriting();
        Super::Transfer(transfer);
        TRANSFER(m_Shader);
        TRANSFER(m_ShaderKeywords);
        TRANSFER(m_LightmapFlags);
        TRANSFER(m_EnableInstancingVariants);
        TRANSFER(m_DoubleSidedGI);
        // Pads the stream after the one-byte flags, so that the render queue starts aligned. The
        // order of these fields is the saved format.
        transfer.Align();
        TRANSFER(m_CustomRenderQueue);
        TransferTagsAndPasses(transfer);
        // Reading clears and refills the maps, which would leave the remembered entries pointing
        // at freed ones.
        ForgetSavedEntries();
        SavedPropertiesField saved{m_SavedProperties};
        // Reading fills the saved maps only; the sheet follows when AfterLoad builds it from them.
        transfer.Transfer(saved, "m_SavedProperties");
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(Material);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(Material)
