/*
 * Writes a small procedural material with its package and textures into a serialized file,
 * destroys the originals and loads the material back through the persistence layer. The test then
 * follows the references from the material to the package and textures and back. A recording
 * substance system takes the place of the real one, so a queued generation can be seen without
 * being carried out. It must be registered before the load and stay so until the loaded objects
 * are destroyed.
 */
#include "tools/DataBuilder/SubstanceWriter.h"

#include "Platform/Substance/SubstanceKitGraph.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PersistenceTest;

namespace
{
// Notes the name of each material queued for generation; most other requests are ignored.
class QueueCounter : public SubstanceSystem
{
public:
    void QueueSubstance(ProceduralMaterial& material, bool) override { queued.push_back(material.GetName()); }
    bool QueuePack(ProceduralMaterial&) override { return false; }
    void AddAnimated(ProceduralMaterial&) override {}
    void RemoveAnimated(int32_t) override {}
    void WaitForAll() override {}
    void ForgetHandleMaterial(SubstanceLinkedHandle&, int32_t) override {}
    // The one request besides queueing that must do real work: the handle is given up to the
    // system, so it is freed here, under the substance memory label.
    void DestroyLinkedHandle(SubstanceLinkedHandle* handle) override { CORVA_DELETE(handle, kMemSubstance); }
    std::vector<std::string> queued;
};

class SubstanceWriterTest : public Fixture
{
};

// The fixture written into a file under this engine's class IDs loads as a
// working procedural material: its package and both textures found through
// the file's references, nothing failed, and its generation queued.
TEST_F(SubstanceWriterTest, TheFixtureLoadsFromAFile)
{
    LogCapture log;
    QueueCounter system;
    SetSubstanceSystem(&system);
    SubstanceFixture fixture = MakeSubstanceFixture(nullptr);
    SerializedFileWriter writer;
    // The objects get consecutive IDs from 10 on: the package is 10, the material 11 and the first
    // texture 12, which the lookups below rely on.
    AddSubstanceFixture(writer, fixture, 10);
    const std::string path = Write(writer, "procedural.assets");
    std::vector<int32_t> classIDs;
    for (const SerializedFileWriter::Type& type : writer.GetTypes())
        classIDs.push_back(type.classID);
    // Three types for four objects: the two textures share one entry. The order is that of the
    // first use of each class.
    EXPECT_EQ((std::vector<int32_t>{kSubstanceArchiveClassID, kProceduralMaterialClassID, kProceduralTextureClassID}),
              classIDs);
    // Copied now, because the fixture's texture is destroyed before the loaded one can be compared
    // with it.
    const std::vector<uint8_t> baked(fixture.textures[0]->GetBakedData().begin(),
                                     fixture.textures[0]->GetBakedData().end());
    // Destroyed before loading, so whatever is found afterwards must have come from the file.
    DestroySubstanceFixture(fixture);

    // Asks for the material alone; the package and textures have to follow through its references.
    auto* material = dynamic_cast<ProceduralMaterial*>(Manager().LoadObject(IDOf(path, 11)));
    ASSERT_NE(nullptr, material);
    EXPECT_FALSE(material->HasFlag(kProceduralFailed));
    EXPECT_EQ(IDOf(path, 10), material->GetSubstancePackage().GetInstanceID());
    ASSERT_NE(nullptr, material->GetData().GetPackage());
    const dynamic_array<uint8_t>& assembly = material->GetData().GetPackage()->assembly;
    SubstanceKit::Assembly graphs;
    ASSERT_EQ(uint32_t(kSubstanceKitOK), SubstanceKit::ParseAssembly(assembly.data(), assembly.size(), graphs));
    ASSERT_EQ(1u, graphs.graphs.size());
    EXPECT_EQ("FixturePrototype", std::string(graphs.graphs[0].name.c_str()));
    ASSERT_EQ(2u, graphs.graphs[0].outputs.size());
    // The material's outputs and the graph's outputs must agree by position, not just as a set.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(SubstancePackageUID(material->GetData().m_OutputInfos[i].textureUID),
                  graphs.graphs[0].outputs[i].uid);
    ASSERT_EQ(2u, material->GetTextures().size());
    EXPECT_EQ(IDOf(path, 12), material->GetTextures()[0].GetInstanceID());
    EXPECT_EQ(3u, material->GetData().m_Inputs.size());
    EXPECT_EQ("FixturePrototype", std::string(material->GetData().m_PrototypeName.c_str()));
    // Comparing the whole list also shows that the material was queued exactly once.
    EXPECT_EQ(std::vector<std::string>{"Fixture"}, system.queued);
    ProceduralTexture* texture = material->GetTextures()[0].Resolve();
    ASSERT_NE(nullptr, texture);
    // The link must hold in both directions, from the material to its texture and back.
    EXPECT_EQ(material->GetInstanceID(), texture->GetSubstanceMaterial().GetInstanceID());
    EXPECT_EQ(baked.size(), texture->GetBakedData().size());
    EXPECT_EQ(texture->GetInstanceID(), material->GetData().m_OutputInfos[0].textureInstanceID);
    // The objects go first, while the system they may still call is registered; the system is a
    // local, so it is unregistered before it goes out of scope.
    DestroyLoadedObjects();
    SetSubstanceSystem(nullptr);
}
} // namespace
