#pragma once

#include <cstddef>
#include <cstdint>

class ProceduralMaterial;
struct SubstanceLinkedHandle;

// The driver of procedural materials: it turns the materials' requests into
// generation work and brings the results back. Only one exists, and none
// until the generation side creates it; code that may run without
// procedural-material support tests GetSubstanceSystem for null, while the
// procedural material and texture code assumes it exists wherever it queues
// work. All calls come from the main thread.
class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() = default;

    // A generation request (release false) or a request to drop the kit's
    // cached results of the material's render handle (release true).
    virtual void QueueSubstance(ProceduralMaterial& material, bool release) = 0;
    // A request to link the material; true when one is already queued.
    virtual bool QueuePack(ProceduralMaterial& material) = 0;
    // Materials with a "$time" input advance every frame.
    virtual void AddAnimated(ProceduralMaterial& material) = 0;
    virtual void RemoveAnimated(int32_t materialInstanceID) = 0;
    // Returns once every queued request has been processed.
    virtual void WaitForAll() = 0;
    // The material no longer uses the handle's render handle.
    virtual void ForgetHandleMaterial(SubstanceLinkedHandle& handle, int32_t materialInstanceID) = 0;
    // The last reference of a linked handle went: releases its render
    // handle and linked data and frees the record.
    virtual void DestroyLinkedHandle(SubstanceLinkedHandle* handle) = 0;

    // The kit's memory callbacks, which also allocate the pixels of outputs
    // read from the output cache: Substance label; a failed allocation is
    // logged and gives null. Any thread.
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* memory);
};

// The single instance, or null.
SubstanceSystem* GetSubstanceSystem();
// Installs the instance (null removes it); the caller keeps ownership.
void SetSubstanceSystem(SubstanceSystem* system);
