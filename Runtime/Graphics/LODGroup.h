#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

class Renderer;

// One level of a LOD group: shown while the group's screen-relative size is
// above its transition height.
struct LODLevel
{
    float screenRelativeTransitionHeight = 0.0f;
    // The share of the level's height range over which it fades.
    float fadeTransitionWidth = 0.0f;
    // Instance IDs of the level's renderers.
    // Parentheses: braces would make a list holding the label.
    dynamic_array<int32_t> renderers = dynamic_array<int32_t>(kMemRenderer);
};

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    // Every level but the last fades by the position within its range.
    kLODFadeModeSpeedTree = 2,
};

// The component that ties sets of renderers (its levels, 0 the most
// detailed) to the size its game object takes on screen. It holds what the
// LOD group manager reads; its record there exists from its awakening to its
// destruction, and follows its transform.
class LODGroup : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(LODGroup, Corva::Component)

public:
    static constexpr size_t kMaxLevels = 8;

    LODGroup(MemLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);
    const dynamic_array<LODLevel>& GetLODs() const { return m_LODs; }
    // At most kMaxLevels are kept; the listed renderers point to this group
    // (leaving any other group), those no longer listed point to none.
    void SetLODs(const LODLevel* levels, size_t count);
    // Shows only that level whatever the cameras see; -1 lets them choose.
    void ForceLOD(int32_t level);

    // 0 while the group has no record.
    uint32_t GetGroupIndex() const { return m_GroupIndex; }
    // The manager moved the record.
    void SetGroupIndex(uint32_t index);
    // The group's index and the levels whose lists name the renderer.
    void GetGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& lodMask) const;
    // A renderer pointing to the group is being destroyed.
    void RemoveRenderer(Renderer& renderer);
    // Rewrites the record from the transform and the fields.
    void UpdateRecord();

private:
    void RegisterWithManager();
    void UnregisterFromManager(bool leaveTransform);
    void RefreshRendererEntries();
    void DetachRenderers();

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int32_t m_FadeMode;
    bool m_AnimateCrossFading;
    dynamic_array<LODLevel> m_LODs;
    uint32_t m_GroupIndex;
    // The renderers whose group this is.
    dynamic_array<Renderer*> m_Renderers;
};
