#pragma once

// Meshes made through the object model on the recording device, a user class
// that records the mesh messages it gets, and the log entries of a test with
// their instance IDs (the scripting tests' recorder). Points and boxes are
// compared with the renderer tests' Near and SameBox.

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MeshTests
{
// A class of the build that has no implementation here lends its record, so
// that its message row is free for the user's handlers.
inline TypeRecord g_MeshUserType;

// A renderer stand-in: linked into a mesh's users, it records "<message>"
// for every mesh message with the mesh it came with.
class MeshUser : public NamedObject
{
public:
    MeshUser(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), node(this) {}
    const TypeRecord* GetType() const override { return &g_MeshUserType; }

    static void OnMessage(Object* receiver, int32_t messageID, MessageData* data)
    {
        MeshUser& self = *static_cast<MeshUser*>(receiver);
        const std::string name = GetMessageHandler().GetMessageIdentifier(messageID).name;
        self.received.push_back(name);
        self.senders.push_back(data->GetData<Mesh*>());
        if (self.onMessage)
            self.onMessage(self, name);
    }

    ListNode<Object> node;
    std::vector<std::string> received;
    std::vector<Mesh*> senders;
    std::function<void(MeshUser&, const std::string&)> onMessage;
};

inline void StartMeshTestEngine()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        g_MeshUserType = TypeRecords::TextRendering_Font;
        g_MeshUserType.className = "MeshUser";
        g_MeshUserType.factory = &ProduceObject<MeshUser>;
        for (const MessageId* message : {&kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete})
            GetMessageHandler().RegisterCallback(&g_MeshUserType, *message, &MeshUser::OnMessage, nullptr);
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

// Meshes and users made by a test, destroyed at its end unless the test did.
class MeshTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartMeshTestEngine(); }

    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().defaultVertexChannels = 0x86;
    }
    void TearDown() override
    {
        for (int32_t id : m_Objects)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        m_Objects.clear();
        GetGraphicsCaps() = GraphicsCaps();
    }

    Mesh& MakeMesh(const char* name = "Dots")
    {
        Mesh* mesh =
            static_cast<Mesh*>(CreateObjectFromType(&TypeRecords::Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        m_Objects.push_back(mesh->GetInstanceID());
        return *mesh;
    }

    MeshUser& MakeUser(Mesh& mesh)
    {
        MeshUser* user =
            static_cast<MeshUser*>(CreateObjectFromType(&g_MeshUserType, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(user->GetInstanceID());
        mesh.AddUser(user->node);
        return *user;
    }

    static void Destroy(Object& object) { DestroySingleObject(&object); }

    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
    // The reports of the test, with their modes and instance IDs.
    ScriptingTests::LogEntries log;

private:
    std::vector<int32_t> m_Objects;
};

// Positions 0..n-1 along a line with a slope, so each is distinct.
inline std::vector<Vector3f> LinePositions(uint32_t count, float scale = 1.0f)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i) * scale, float(i) * 0.5f * scale, -float(i) * scale));
    return positions;
}

inline std::vector<Vector3f> ReadPositions(const Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    return positions;
}

inline std::vector<uint8_t> ChannelBytesOf(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<uint8_t> bytes;
    const uint8_t* p = data.GetChannelDataPtr(channel);
    if (p == nullptr)
        return bytes;
    const uint32_t size = data.GetChannel(channel).GetSize();
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v, p += data.GetChannelStride(channel))
        bytes.insert(bytes.end(), p, p + size);
    return bytes;
}

inline std::vector<uint16_t> StoredIndices(const Mesh& mesh)
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    return std::vector<uint16_t>(data.GetIndices(), data.GetIndices() + data.GetIndexCount());
}

inline std::vector<int32_t> Triangles(const Mesh& mesh, uint32_t subMesh = Mesh::kAllSubMeshes)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetTriangles(subMesh, out);
    return std::vector<int32_t>(out.begin(), out.end());
}

// A mesh of the given positions and one submesh of the given indices.
inline void Fill(Mesh& mesh, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices,
                 int32_t topology = kMeshTopologyTriangles)
{
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    ASSERT_TRUE(mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, topology, 0));
}
} // namespace MeshTests
