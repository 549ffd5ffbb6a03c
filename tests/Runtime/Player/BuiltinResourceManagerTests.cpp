#include "Runtime/Player/BuiltinResourceManager.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Row
{
    int64_t id;
    const char* name;
    const TypeRecord* type;
};

// The built-in resources file's objects, as the engine ships them.
const Row kTable[] = {
    {17, "Internal-ErrorShader.shader", &TypeRecords::Shader},
    {68, "Internal-Clear.shader", &TypeRecords::Shader},
    {69, "Internal-Colored.shader", &TypeRecords::Shader},
    {10001, "Soft.psd", &TypeRecords::Texture2D},
    {10100, "Arial.ttf", &TypeRecords::Material},
    {10101, "Font.shader", &TypeRecords::Shader},
    {10102, "Arial.ttf", &TypeRecords::TextRendering_Font},
    {10103, "Arial.ttf", &TypeRecords::Texture2D},
    {10202, "Cube.fbx", &TypeRecords::Mesh},
    {10206, "New-Cylinder.fbx", &TypeRecords::Mesh},
    {10207, "New-Sphere.fbx", &TypeRecords::Mesh},
    {10208, "New-Capsule.fbx", &TypeRecords::Mesh},
    {10209, "New-Plane.fbx", &TypeRecords::Mesh},
    {10210, "Quad.fbx", &TypeRecords::Mesh},
    {10211, "icosphere.fbx", &TypeRecords::Mesh},
    {10212, "icosahedron.fbx", &TypeRecords::Mesh},
    {10213, "pyramid.fbx", &TypeRecords::Mesh},
    {10200, "Sphere.fbx", &TypeRecords::Mesh},
    {10203, "Cylinder.fbx", &TypeRecords::Mesh},
    {10204, "Plane.fbx", &TypeRecords::Mesh},
    {10205, "Capsule.fbx", &TypeRecords::Mesh},
    {10401, "EscToExit_back.png", &TypeRecords::Texture2D},
    {10402, "EscToExit_text.png", &TypeRecords::Texture2D},
    {10411, "WarningSign.psd", &TypeRecords::Texture2D},
    {10403, "CorvaSplash-cube.png", &TypeRecords::Texture2D},
    {10404, "CorvaSplash-cube.png", &TypeRecords::Sprite},
    {11000, "GameSkin/GameSkin.guiskin", &TypeRecords::MonoBehaviour},
    {11001, "GameSkin/box.png", &TypeRecords::Texture2D},
    {11002, "GameSkin/button active.png", &TypeRecords::Texture2D},
    {11003, "GameSkin/button hover.png", &TypeRecords::Texture2D},
    {11004, "GameSkin/button on hover.png", &TypeRecords::Texture2D},
    {11005, "GameSkin/button on.png", &TypeRecords::Texture2D},
    {11006, "GameSkin/button.png", &TypeRecords::Texture2D},
    {11007, "GameSkin/horizontal scrollbar thumb.png", &TypeRecords::Texture2D},
    {11008, "GameSkin/horizontal scrollbar.png", &TypeRecords::Texture2D},
    {11009, "GameSkin/horizontalslider.png", &TypeRecords::Texture2D},
    {11010, "GameSkin/slider thumb active.png", &TypeRecords::Texture2D},
    {11011, "GameSkin/slider thumb.png", &TypeRecords::Texture2D},
    {11012, "GameSkin/slidert humb hover.png", &TypeRecords::Texture2D},
    {11013, "GameSkin/toggle active.png", &TypeRecords::Texture2D},
    {11014, "GameSkin/toggle hover.png", &TypeRecords::Texture2D},
    {11015, "GameSkin/toggle on hover.png", &TypeRecords::Texture2D},
    {11016, "GameSkin/toggle on.png", &TypeRecords::Texture2D},
    {11017, "GameSkin/toggle on active.png", &TypeRecords::Texture2D},
    {11018, "GameSkin/toggle.png", &TypeRecords::Texture2D},
    {11019, "GameSkin/vertical scrollbar thumb.png", &TypeRecords::Texture2D},
    {11020, "GameSkin/vertical scrollbar.png", &TypeRecords::Texture2D},
    {11021, "GameSkin/verticalslider.png", &TypeRecords::Texture2D},
    {11022, "GameSkin/window on.png", &TypeRecords::Texture2D},
    {11023, "GameSkin/window.png", &TypeRecords::Texture2D},
    {11024, "GameSkin/textfield.png", &TypeRecords::Texture2D},
    {11025, "GameSkin/textfield on.png", &TypeRecords::Texture2D},
    {11026, "GameSkin/textfield hover.png", &TypeRecords::Texture2D},
    {11997, "StyleSheet", &TypeRecords::MonoScript},
    {11998, "DeveloperConsole", &TypeRecords::MonoScript},
    {12001, "GUISkin", &TypeRecords::MonoScript},
    {15000, "VR/CorvaSplash-HolographicTrackingLoss.png", &TypeRecords::Texture2D},
};

// An object of one of the records, for classes this build has no code for.
template <TypeRecord* Record> class StandIn : public Object
{
public:
    StandIn(MemLabel label, ObjectCreationMode) : Object(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetType() const override { return Record; }
};

// Gives each test its own manager, apart from the one GetBuiltinResourceManager returns. m_Records
// and m_Factories run in step: the factory at index i belongs to the record at index i, so both
// must grow together.
class BuiltinResourceManagerTest : public PersistenceTest::Fixture
{
protected:
    void SetUp() override
    {
        PersistenceTest::Fixture::SetUp();
        m_Records = {&TypeRecords::Material, &TypeRecords::TextRendering_Font, &TypeRecords::Texture2D};
        m_Factories = {&ProduceObject<StandIn<&TypeRecords::Material>>,
                       &ProduceObject<StandIn<&TypeRecords::TextRendering_Font>>,
                       &ProduceObject<StandIn<&TypeRecords::Texture2D>>};
        // After the swap m_Factories holds the records' original factories, so the same loop in
        // TearDown puts them back without a separate copy.
        for (size_t i = 0; i < m_Records.size(); ++i)
            std::swap(m_Records[i]->factory, m_Factories[i]);
    }
    void TearDown() override
    {
        resources.DestroyAllResources();
        for (size_t i = 0; i < m_Records.size(); ++i)
            std::swap(m_Records[i]->factory, m_Factories[i]);
        PersistenceTest::Fixture::TearDown();
    }

    // The file under the name start-up registers, holding the given objects
    // (no data: the stand-ins have no fields).
    void WriteBuiltinFile(const std::vector<std::pair<int64_t, const TypeRecord*>>& objects)
    {
        SerializedFileWriterSettings settings;
        settings.typeTrees = false;
        SerializedFileWriter writer(settings);
        // The class stored here need not agree with the table's row for that identifier; a test
        // relies on this to place an object of the wrong class in the file.
        for (const auto& object : objects)
            writer.AddRawObject(object.first, object.second->persistentTypeID, {});
        // The remap key is all lower case, while the expected IDs are computed from a path with a
        // capital L. The tests need both spellings to lead to the same file.
        const std::string path = Write(writer, "corva default resources");
        Manager().SetPathRemap("library/corva default resources", path.c_str());
    }

    BuiltinResourceManager resources;

private:
    std::vector<TypeRecord*> m_Records;
    std::vector<TypeFactoryFunction> m_Factories;
};

// Orders byte-wise by name, then by class ID. By name alone the three Arial.ttf rows would be
// equal, and std::sort promises no order among equal elements. With the class ID they come out as
// 10100 (Material), 10103 (Texture2D) and 10102 (font).
bool RowLess(const Row& a, const Row& b)
{
    const int byName = std::strcmp(a.name, b.name);
    return byName != 0 ? byName < 0 : a.type->persistentTypeID < b.type->persistentTypeID;
}

TEST_F(BuiltinResourceManagerTest, TheTableInItsRecordOrderLoadingNothing)
{
    resources.RegisterBuiltinResources();
    EXPECT_TRUE(resources.IsRegistered());
    // kTable itself is not sorted, for example 10200 stands after 10213, so a copy is put in
    // order.
    std::vector<Row> expected(std::begin(kTable), std::end(kTable));
    std::sort(expected.begin(), expected.end(), &RowLess);

    const dynamic_array<BuiltinResourceManager::Resource>& table = resources.GetResources();
    ASSERT_EQ(expected.size(), table.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name, table[i].name);
        EXPECT_EQ(expected[i].type, table[i].type);
        EXPECT_EQ(expected[i].id, table[i].localIdentifierInFile);
        EXPECT_EQ(IDOf("Library/corva default resources", expected[i].id), table[i].instanceID);
        EXPECT_EQ(nullptr, Live(table[i].instanceID));
    }
    // Capitals before small letters; one name by class ID (Material 21, Texture2D 28, Font 128).
    EXPECT_STREQ("Arial.ttf", table[0].name);
    EXPECT_EQ(&TypeRecords::Material, table[0].type);
    EXPECT_EQ(&TypeRecords::Texture2D, table[1].type);
    EXPECT_EQ(&TypeRecords::TextRendering_Font, table[2].type);
    // Only the two icos names and pyramid.fbx start with a small letter, so these three sort last,
    // and p comes after i.
    EXPECT_STREQ("pyramid.fbx", table[table.size() - 1].name);
}

TEST_F(BuiltinResourceManagerTest, BeforeRegistrationOnlySoftPsdIsLookedFor)
{
    // One log covers both requests: the first must add no entry of any kind, the second exactly
    // one error, although registration has happened in neither case.
    LogEntries log;
    EXPECT_EQ(nullptr, resources.GetResource(&TypeRecords::Mesh, "Cube.fbx"));
    EXPECT_EQ(0u, log.entries.size());
    EXPECT_EQ(nullptr, resources.GetResource(&TypeRecords::Texture2D, "Soft.psd"));
    EXPECT_EQ(1u, log.Count("The resource Soft.psd could not be loaded from the resource file!"));
}

TEST_F(BuiltinResourceManagerTest, OneNameOfSeveralClasses)
{
    // The table lists 10001 as the Texture2D Soft.psd, but the file gets a Material there, which
    // sets up the last refused request. No Mesh is written, so the Cube.fbx row has nothing to
    // load.
    WriteBuiltinFile({{10100, &TypeRecords::Material},
                      {10102, &TypeRecords::TextRendering_Font},
                      {10103, &TypeRecords::Texture2D},
                      {10001, &TypeRecords::Material}});
    resources.RegisterBuiltinResources();

    Object* font = resources.GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf");
    ASSERT_NE(nullptr, font);
    EXPECT_TRUE(font->Is<Object>());
    EXPECT_EQ(&TypeRecords::TextRendering_Font, font->GetType());
    EXPECT_EQ(IDOf("Library/corva default resources", 10102), font->GetInstanceID());
    Object* texture = resources.GetResource(&TypeRecords::Texture2D, "Arial.ttf");
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(&TypeRecords::Texture2D, texture->GetType());
    // The second request gives the same object.
    EXPECT_EQ(font, resources.GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));

    const struct
    {
        const TypeRecord* type;
        const char* name;
    } refused[] = {
        // A base class of the registered one is no match.
        {&TypeRecords::Object, "Arial.ttf"},
        {&TypeRecords::Texture, "Arial.ttf"},
        // No such row.
        {&TypeRecords::Material, "Font.mat"},
        {&TypeRecords::Texture2D, "arial.ttf"},
        // A row whose object is missing from the file.
        {&TypeRecords::Mesh, "Cube.fbx"},
        // A row whose object in the file is of another class.
        {&TypeRecords::Texture2D, "Soft.psd"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name);
        // A new log for each request makes each one answer for its own single error; a shared log
        // would add the two Arial.ttf requests together.
        LogEntries log;
        EXPECT_EQ(nullptr, resources.GetResource(r.type, r.name));
        EXPECT_EQ(1u,
                  log.Count(std::string("The resource ") + r.name + " could not be loaded from the resource file!"));
    }
}

TEST_F(BuiltinResourceManagerTest, MissingFileGivesTheErrorAndNull)
{
    Manager().SetPathRemap("library/corva default resources", PathTo("absent").c_str());
    resources.RegisterBuiltinResources();
    // Started after registration, so only messages of the request itself count. The table has a
    // row for Arial.ttf; what fails is loading it from the absent file.
    LogEntries log;
    EXPECT_EQ(nullptr, resources.GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));
    EXPECT_EQ(1u, log.Count("The resource Arial.ttf could not be loaded from the resource file!"));
}

// A known row must give its ID while no object exists for it. 0 means no match, whether nothing is
// registered yet, the class is only a base of the registered one, or the name is unknown.
TEST_F(BuiltinResourceManagerTest, GetResourceInstanceIDLoadsNothing)
{
    WriteBuiltinFile({{10001, &TypeRecords::Texture2D}});
    EXPECT_EQ(0, resources.GetResourceInstanceID(&TypeRecords::Texture2D, "Soft.psd"));
    resources.RegisterBuiltinResources();
    const int32_t id = resources.GetResourceInstanceID(&TypeRecords::Texture2D, "Soft.psd");
    EXPECT_EQ(IDOf("Library/corva default resources", 10001), id);
    EXPECT_EQ(nullptr, Live(id));
    EXPECT_EQ(0, resources.GetResourceInstanceID(&TypeRecords::Texture, "Soft.psd"));
    EXPECT_EQ(0, resources.GetResourceInstanceID(&TypeRecords::Texture2D, "Nothing.png"));
}

TEST_F(BuiltinResourceManagerTest, DestroyAllResourcesDestroysOnlyWhatIsLoaded)
{
    WriteBuiltinFile({{10102, &TypeRecords::TextRendering_Font}, {10103, &TypeRecords::Texture2D}});
    resources.RegisterBuiltinResources();
    Object* font = resources.GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf");
    ASSERT_NE(nullptr, font);
    // Both IDs are taken beforehand, because font dangles after the destruction and the emptied
    // table can no longer supply the texture's ID.
    const int32_t fontID = font->GetInstanceID();
    const int32_t textureID = resources.GetResourceInstanceID(&TypeRecords::Texture2D, "Arial.ttf");

    resources.DestroyAllResources();
    EXPECT_EQ(nullptr, Live(fontID));
    EXPECT_EQ(nullptr, Live(textureID));
    EXPECT_EQ(0u, resources.GetResources().size());
    LogEntries log;
    // The font is still in the file, but with the table empty the request fails just as for an
    // unknown name.
    EXPECT_EQ(nullptr, resources.GetResource(&TypeRecords::TextRendering_Font, "Arial.ttf"));
    EXPECT_EQ(1u, log.Count("The resource Arial.ttf could not be loaded"));
}

// Uses the process-wide manager instead of the fixture's. Starting the object model must create it
// but leave its table unregistered, which can be checked only as long as no other test registers
// on that instance.
TEST(BuiltinResourceManagerInstance, CreatedByTheRuntimesInitialisation)
{
    EnsureObjectModelStarted();
    ASSERT_NE(nullptr, GetBuiltinResourceManager());
    EXPECT_FALSE(GetBuiltinResourceManager()->IsRegistered());
}
} // namespace
