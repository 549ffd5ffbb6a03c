/*
 * Replaces the global substance system with one that logs each request as a line of text, so tests
 * can check what materials asked for, and in which order, without running any of it. The fixture
 * installs that system before a test body runs and removes it only after destroying the tracked
 * objects, so requests made during their destruction are logged too. Separately, a remapper helper
 * runs an object's own transfer code to list the references it holds.
 */
#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Graphics/Texture/TextureClassTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "tools/DataBuilder/SubstanceWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A system that records what the materials ask of it.
class RecordingSubstanceSystem : public SubstanceSystem
{
public:
    void QueueSubstance(ProceduralMaterial& material, bool release) override
    {
        // One entry per call, with the flag folded into the verb: a material named "fresh" gives
        // "queue fresh", or "release fresh" when release is true.
        calls.push_back(std::string(release ? "release " : "queue ") + material.GetName());
    }
    bool QueuePack(ProceduralMaterial& material) override
    {
        calls.push_back(std::string("pack ") + material.GetName());
        return packIsDuplicate;
    }
    void AddAnimated(ProceduralMaterial& material) override
    {
        calls.push_back(std::string("animated ") + material.GetName());
    }
    void RemoveAnimated(int32_t id) override { calls.push_back("not animated " + std::to_string(id)); }
    void WaitForAll() override { calls.push_back("wait"); }
    void ForgetHandleMaterial(SubstanceLinkedHandle&, int32_t id) override
    {
        calls.push_back("forget " + std::to_string(id));
    }
    void DestroyLinkedHandle(SubstanceLinkedHandle* handle) override
    {
        calls.push_back("destroy handle");
        // Unlike the other overrides this one does real work: it frees the handle, so the caller
        // must not touch it afterwards.
        CORVA_DELETE(handle, kMemSubstance);
    }

    std::vector<std::string> calls;
    // The answer QueuePack gives; a test sets it to true beforehand to take the caller down its
    // duplicate path.
    bool packIsDuplicate = false;
};

// Procedural objects on the recording device with the recording system
// installed; the console is captured (materials without a shader report it).
class SubstanceTest : public TextureClassTest
{
protected:
    void SetUp() override
    {
        TextureClassTest::SetUp();
        SetSubstanceSystem(&system);
        SetGamePlaying(false);
    }
    void TearDown() override
    {
        // Newest first, so a fixture's material goes before its textures, and the archive goes
        // last.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        m_Made.clear();
        // The system is a member of this fixture, so the global pointer must be cleared before the
        // fixture dies or it would dangle.
        SetSubstanceSystem(nullptr);
        SetGamePlaying(false);
        TextureClassTest::TearDown();
    }

    // The data builder's fixture, destroyed with the test.
    SubstanceFixture MakeFixture(Texture2D* imageInput = nullptr)
    {
        SubstanceFixture fixture = MakeSubstanceFixture(imageInput);
        m_Made.push_back(fixture.archive);
        m_Made.push_back(fixture.textures[0]);
        m_Made.push_back(fixture.textures[1]);
        m_Made.push_back(fixture.material);
        return fixture;
    }

    template <class T> T* Fresh(const char* name = "fresh")
    {
        return Make<T>(name);
    }

    std::vector<uint8_t> Bytes(Object& object, bool bigEndian = false)
    {
        return WriteObjectStreamBytes(object, bigEndian);
    }

    RecordingSubstanceSystem system;
    LogCapture log;
};

// Records every reference the remapper visits, answering each ID plus an offset.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    explicit RecordingIDFunctor(int32_t offset = 0) : m_Offset(offset) {}
    int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override
    {
        // Logged before the offset is added, with zeros and repeats kept.
        visited.push_back(id);
        // Zero stays zero so that a null reference remains null; with an offset of 100, 5 becomes
        // 105.
        return id == 0 ? 0 : id + m_Offset;
    }
    std::vector<int32_t> visited;

private:
    int32_t m_Offset;
};

// Returns the IDs as the transfer met them, in visiting order, not the offset answers.
inline std::vector<int32_t> VisitReferences(Object& object, int32_t offset = 0, bool writeBack = false)
{
    RecordingIDFunctor functor(offset);
    PPtrRemapper remapper(kNoTransferOptions, writeBack);
    remapper.SetGenerateIDFunctor(&functor);
    object.VirtualTransfer(remapper);
    return functor.visited;
}
