#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class Camera;
class RenderTexture;
struct RenderSurface;
struct ShaderPassContext;
namespace Tintwork
{
class Pass;
}

// A grab prepared while a render loop builds its draw list, performed when
// the pass is applied: the sheet publishes the texture under the grab's name.
struct GrabRecord
{
    static constexpr uint8_t kUnnamed = 1u << 0;
    static constexpr uint8_t kGrabbed = 1u << 1;

    explicit GrabRecord(MemLabel label) : properties(label) {}

    ShaderPropertySheet properties;
    // The texture samplers read: the resolved one of a multisampled texture.
    TextureID textureID;
    // Where the device copies to; the texture's, which outlive the record.
    RenderSurface* colorSurface = nullptr;
    RenderSurface* depthSurface = nullptr;
    RectInt rect;
    uint8_t flags = 0;
};

// One camera's grab records by grab name, in name order; the render loop
// owns it and empties it with ClearGrabRecords.
class GrabRecordMap
{
public:
    explicit GrabRecordMap(MemLabel label) : m_Label(label), m_Entries(label) {}
    ~GrabRecordMap();
    GrabRecordMap(const GrabRecordMap&) = delete;
    GrabRecordMap& operator=(const GrabRecordMap&) = delete;

    GrabRecord* Find(int32_t name) const;
    // Made with the map's label; an existing record of the name is kept.
    GrabRecord& Insert(int32_t name);
    void Clear();
    size_t size() const { return m_Entries.size(); }
    MemLabel GetLabel() const { return m_Label; }

private:
    struct Entry
    {
        int32_t name;
        GrabRecord* record;
    };
    MemLabel m_Label;
    dynamic_array<Entry> m_Entries;
};

// Grab passes copy what the current camera has rendered so far into a
// temporary render texture published under a shader property name: a named
// grab once per camera rendering, an unnamed one ("_GrabTexture") at every
// application. The textures go back to the pool when the camera finishes.
namespace GrabPass
{
// (0, 0, size) of the active render texture, else the camera's pixel viewport rounded.
RectInt GetGrabRect();
// The texture for a grab of the name; null when the pool gives none.
// alreadyGrabbed is set for a named texture grabbed earlier.
RenderTexture* GetGrabTexture(int32_t name, bool unnamed, bool grabNow, bool& alreadyGrabbed);
// The grab of a grab pass applied outside jobified rendering (-1: unnamed).
void Grab(int32_t name, const ShaderPassContext& context);
// Jobified rendering: the record of the pass's grab for the camera, made
// when missing; false when no texture could be had.
bool PrepareGrab(GrabRecordMap& records, const Tintwork::Pass& pass, const Camera& camera);
// The grab of a grab pass applied from a prepared draw list (-1: unnamed).
void ApplyPreparedGrab(int32_t name, const ShaderPassContext& context, GrabRecordMap& records);
void ClearGrabRecords(GrabRecordMap& records);
void ReleaseGrabTextures();
// After the pool was emptied: forgets the textures without releasing them.
void ResetGrabState();
// Installs Grab as the pass application's grab.
void InstallGrabHook();
int32_t GetDefaultGrabName();
} // namespace GrabPass
