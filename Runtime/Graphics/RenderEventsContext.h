#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class RenderingCommandBuffer;
class RenderNodeQueue;
struct ShaderPassContext;

// The command buffers of a camera's or a light's numbered events, each with
// the mask it runs for. Every list entry owns one reference of its buffer.
class RenderEventsContext
{
public:
    // A camera's events.
    static constexpr int32_t kCameraEventCount = 25;
    // A light's events: 0/1 around its shadow map, 2/3 around the
    // screen-space mask, 4/5 around each shadow pass.
    static constexpr int32_t kLightEventCount = 6;

    explicit RenderEventsContext(int32_t count);
    // Clones of every buffer, in order, and copies of the masks.
    RenderEventsContext(const RenderEventsContext& other);
    // Drops what it held, then takes clones of the other's buffers.
    RenderEventsContext& operator=(const RenderEventsContext& other);
    ~RenderEventsContext();

    int32_t GetEventCount() const { return m_Count; }

    // Attaches the buffer (one more reference) at the end of the event's
    // list; false for an event the context has not.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t mask);
    // Runs, in attachment order, every buffer of the event whose mask shares
    // a bit with mask.
    void ExecuteCommandBuffers(int32_t event, uint32_t mask, ShaderPassContext& context, RenderNodeQueue& queue) const;
    int32_t GetCommandBufferCount() const;
    int32_t GetCommandBufferCount(int32_t event) const;
    RenderingCommandBuffer* GetCommandBuffer(int32_t event, int32_t index) const;
    uint32_t GetCommandBufferMask(int32_t event, int32_t index) const;
    // Drops each buffer of the event (destroying those whose count reaches 0).
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    // Every buffer's temporaries: the end of a camera's render.
    void ReleaseTemporaries() const;

private:
    bool IsEvent(int32_t event) const { return event >= 0 && event < m_Count; }

    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<uint32_t>* m_Masks;
    int32_t m_Count;
};
