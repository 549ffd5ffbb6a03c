// The built-in skin as the data builder writes it, read back through the
// built-in resource manager into a managed skin: its styles, textures and
// font survive the script serializer, and a file that lacks styles still
// gives a skin every control can draw with.

#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIDefaultSkin.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/IMGUIBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/GUISkinExercise.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tools/DataBuilder/FontWriter.h"
#include "tools/DataBuilder/GUISkinWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <system_error>

namespace BindingTests
{
namespace
{
using CorvaEngine::GUISkin;

class GUISkinFileTest : public BindingSceneTest
{
protected:
    GUISkinFileTest()
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        // The style row of the serializer's tables comes with the module.
        CreateIMGUIModule();
        BuildTransferCommandTables(*GetCommonScriptingClasses());
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-skin-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            folder = pattern;
    }
    ~GUISkinFileTest() override
    {
        if (registered)
        {
            // The process's manager keeps its registration once made: a fresh
            // one in its place leaves the later suites the unregistered table
            // they start from.
            BuiltinResourceManager* builtins = GetBuiltinResourceManager();
            builtins->DestroyAllResources();
            builtins->~BuiltinResourceManager();
            new (builtins) BuiltinResourceManager();
        }
        CleanupPersistentManager();
        GUISkin::s_Current = nullptr;
        DestroyIMGUIModule();
        BuildTransferCommandTables(*GetCommonScriptingClasses());
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // Writes the font and the skin as the builder does (edit changes the
    // written file first) and registers the file as the built-in resources.
    void WriteBuiltins(const std::function<void(SerializedFileWriter&)>& edit = {})
    {
        ASSERT_FALSE(folder.empty());
        SerializedFileWriter writer;
        BuiltinFontWriter font;
        std::string error;
        ASSERT_TRUE(font.Add(writer, FindLiberationSansRegular(), error)) << error;
        GUISkinWriter skin;
        ASSERT_TRUE(skin.Add(writer, font.GetFontInstanceID(), error)) << error;
        if (edit)
            edit(writer);
        const std::string path = folder + "/corva default resources";
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        InitPersistentManager();
        GetPersistentManager().SetPathRemap("library/corva default resources", path.c_str());
        GetBuiltinResourceManager()->DestroyAllResources();
        GetBuiltinResourceManager()->RegisterBuiltinResources();
        registered = true;
    }

    // Through GetDefaultSkin, or straight from the resource table (the
    // default skin of the process is kept from its first load).
    GUISkin* LoadSkin(bool asDefault)
    {
        BuiltinResourceManager& builtins = *GetBuiltinResourceManager();
        if (!asDefault)
            builtins.GetResource(&TypeRecords::MonoScript, "GUISkin");
        Object* object = asDefault ? GetDefaultSkin()
                                   : builtins.GetResource(&TypeRecords::MonoBehaviour, "GameSkin/GameSkin.guiskin");
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object);
        return behaviour != nullptr ? static_cast<GUISkin*>(behaviour->GetInstance()) : nullptr;
    }

    static const ::GUIStyle& Native(CorvaEngine::GUIStyle* style)
    {
        return *static_cast<const ::GUIStyle*>(style->Ptr().value);
    }

    static std::string TextureName(const PPtr<Texture>& texture)
    {
        const Texture* loaded = texture;
        return loaded != nullptr ? std::string(loaded->GetName()) : std::string("(none)");
    }

    std::string folder;
    bool registered = false;
};

TEST_F(GUISkinFileTest, TheBuiltInSkinLoadsOnceWithItsStylesTexturesAndFont)
{
    WriteBuiltins();
    if (HasFatalFailure())
        return;
    GUISkin* skin = LoadSkin(true);
    ASSERT_NE(skin, nullptr) << ::testing::PrintToString(log.Messages());
    EXPECT_EQ(GetDefaultSkin(), GetDefaultSkin()) << "loaded once";
    EXPECT_EQ(GUIUtility_Internal_GetDefaultSkin(0), static_cast<System::Object*>(skin));
    EXPECT_NE(skin->get_font(), nullptr) << ::testing::PrintToString(log.Messages());
    const Raised raised = RaisedBy(
        [&]
        {
            const struct
            {
                const char* style;
                const char* normal;
                const char* hover;
                const char* onNormal;
                RectOffset border;
                int32_t alignment;
            } cases[] = {
                {"button",
                 "GameSkin/button.png",
                 "GameSkin/button hover.png",
                 "GameSkin/button on.png",
                 {4, 4, 4, 4},
                 4},
                {"toggle",
                 "GameSkin/toggle.png",
                 "GameSkin/toggle hover.png",
                 "GameSkin/toggle on.png",
                 {14, 0, 14, 0},
                 3},
                {"horizontalsliderthumb",
                 "GameSkin/slider thumb.png",
                 "GameSkin/slidert humb hover.png",
                 "(none)",
                 {0, 0, 0, 0},
                 0},
                {"window", "GameSkin/window.png", "(none)", "GameSkin/window on.png", {4, 4, 14, 4}, 1},
                {"label", "(none)", "(none)", "(none)", {0, 0, 0, 0}, 0},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.style);
                CorvaEngine::GUIStyle* style = skin->GetStyle(System::String::New(c.style));
                ASSERT_NE(style, GUISkin::get_error());
                const ::GUIStyle& native = Native(style);
                EXPECT_EQ(TextureName(native.normal.background), c.normal);
                EXPECT_EQ(TextureName(native.hover.background), c.hover);
                EXPECT_EQ(TextureName(native.onNormal.background), c.onNormal);
                EXPECT_EQ(native.border.left, c.border.left);
                EXPECT_EQ(native.border.right, c.border.right);
                EXPECT_EQ(native.border.top, c.border.top);
                EXPECT_EQ(native.border.bottom, c.border.bottom);
                EXPECT_EQ(native.alignment, c.alignment);
                EXPECT_FLOAT_EQ(native.normal.textColor.r, 0.86f);
                EXPECT_FLOAT_EQ(native.hover.textColor.r, 1.0f);
                // The managed state objects were made after the read.
                EXPECT_EQ(style->m_Normal != nullptr, true);
            }
            EXPECT_FLOAT_EQ(Native(skin->get_window()).contentOffset.y, -14.0f);
            EXPECT_FLOAT_EQ(Native(skin->get_horizontalSliderThumb()).fixedWidth, 10.0f);
            EXPECT_TRUE(Native(skin->get_label()).wordWrap);
        });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
    // The resource table finds every texture under the builder's name.
    for (const char* name : GUISkinWriter::kTextureNames)
    {
        const Object* texture = GetBuiltinResourceManager()->GetResource(&TypeRecords::Texture2D, name);
        EXPECT_TRUE(texture != nullptr && std::string(texture->GetName()) == name) << name;
    }
    // The textures load with the images of the builder's table.
    Texture2D* button = dynamic_cast<Texture2D*>(static_cast<Texture*>(Native(skin->get_button()).normal.background));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetDataWidth(), 12);
    EXPECT_EQ(button->GetDataHeight(), 12);
}

// A skin whose stored data lacks the button slot: the slot is a plain new
// style, the other slots load, and a name the file does not hold gives the
// error style with a warning.
TEST_F(GUISkinFileTest, ASkinFileMissingStylesGivesPlainAndErrorStylesNotACrash)
{
    WriteBuiltins(
        [](SerializedFileWriter& writer)
        {
            for (SerializedFileWriter::ObjectEntry& entry : writer.GetObjects())
                if (entry.localIdentifier == GUISkinWriter::kSkinIdentifier)
                {
                    SerializedFileWriter::Type& type = writer.GetTypes()[size_t(entry.typeIndex)];
                    auto tree = std::make_shared<TypeTree>(*type.tree);
                    tree->SetFieldName(tree->Root().FindByPath("m_button"), "m_oldButton");
                    type.tree = tree;
                }
        });
    if (HasFatalFailure())
        return;
    GUISkin* skin = LoadSkin(false);
    ASSERT_NE(skin, nullptr) << ::testing::PrintToString(log.Messages());
    const Raised raised = RaisedBy(
        [&]
        {
            CorvaEngine::GUIStyle* button = skin->GetStyle(System::String::New("button"));
            ASSERT_NE(button, nullptr);
            EXPECT_NE(button, GUISkin::get_error());
            EXPECT_EQ(Native(button).normal.background.GetInstanceID(), 0);
            EXPECT_EQ(TextureName(Native(skin->get_box()).normal.background), "GameSkin/box.png");
            log.entries.clear();
            EXPECT_EQ(skin->GetStyle(System::String::New("MissingPanel")), GUISkin::get_error());
            EXPECT_EQ(log.entries.size(), 1u);
        });
    EXPECT_EQ(raised.klass, nullptr) << raised.message;
}
// The stored skin as the fuzz target reads it: the builder's skin (without a
// font) in both byte orders, kept as the corpus when asked for, the corpus,
// and damaged copies all load and repaint without a fault.
TEST_F(GUISkinFileTest, StoredSkinsAndDamagedCopiesLoadAndRepaintWithoutFault)
{
    std::vector<std::vector<uint8_t>> built;
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        SerializedFileWriter writer(settings);
        GUISkinWriter skin;
        std::string error;
        ASSERT_TRUE(skin.Add(writer, 0, error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        if (const char* folder = std::getenv("CORVA_GUISKIN_CORPUS_OUT"))
        {
            std::ofstream out(std::string(folder) + (bigEndian ? "/builtin-skin-big-endian" : "/builtin-skin"),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        built.push_back(std::move(bytes));
    }
    for (const std::vector<uint8_t>& bytes : built)
    {
        LogCapture quiet;
        EXPECT_TRUE(guiskinfuzz::Exercise(bytes.data(), bytes.size()));
    }
    EXPECT_GE(ReplayCorpus("guiskin-corpus", &guiskinfuzz::Exercise), 2u);
    std::mt19937 random(203);
    for (int copy = 0; copy < 8; ++copy)
    {
        std::vector<uint8_t> damaged = built[size_t(copy % 2)];
        for (int flip = 0; flip < 16; ++flip)
            damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
        LogCapture quiet;
        guiskinfuzz::Exercise(damaged.data(), damaged.size());
        guiskinfuzz::Exercise(damaged.data(), damaged.size() / size_t(copy + 2));
    }
}
} // namespace
} // namespace BindingTests
