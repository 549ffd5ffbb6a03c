/*
 * Builds the default font, its texture and its material as live engine objects and adds them to a
 * serialized file under fixed local IDs. Add reads the font file first, then makes the objects,
 * links them through PPtr references and only then touches the writer, so a failed call adds
 * nothing to the file. A shader object is made as well, but only its instance ID is registered.
 * Each object enters m_Made as soon as it exists, which leaves cleanup after a failure or a
 * success to the destructor.
 */
#include "tools/DataBuilder/FontWriter.h"

#include "Platform/UIKit/SystemFonts.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <fstream>
#include <iterator>

namespace
{
// A failed creation records nothing, so the list never holds null and the destructor needs no
// check.
template <class T> T* Make(std::vector<Object*>& made)
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object == nullptr)
        return nullptr;
    object->Reset();
    made.push_back(object);
    return object;
}

// The font texture's first size; a dynamic font sets it up again when it loads.
constexpr int32_t kInitialTextureSize = 256;
} // namespace

BuiltinFontWriter::~BuiltinFontWriter()
{
    // Runs in reverse order of creation: shader, material, texture, then font.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroySingleObject(*it);
}

int32_t BuiltinFontWriter::GetFontInstanceID() const
{
    // The font is the first object made.
    return m_Made.empty() ? 0 : m_Made.front()->GetInstanceID();
}

bool BuiltinFontWriter::Add(SerializedFileWriter& writer, const std::string& fontFile, std::string& error)
{
    std::ifstream file(fontFile, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit set without eofbit. It ends up empty here and
    // takes the same error path as a file of zero length.
    if (!file.good() && !file.eof())
        bytes.clear();
    if (bytes.empty())
    {
        error = "cannot read the default font " + (fontFile.empty() ? std::string("(not installed)") : fontFile);
        return false;
    }

    TextRendering::Font* font = Make<TextRendering::Font>(m_Made);
    Texture2D* texture = Make<Texture2D>(m_Made);
    Material* material = Make<Material>(m_Made);
    // Stands for the text shader written raw into the same file.
    Shader* shader = Make<Shader>(m_Made);
    // Whichever objects were made are already in m_Made, so returning here does not leak them.
    if (font == nullptr || texture == nullptr || material == nullptr || shader == nullptr)
    {
        error = "cannot make the default font's objects";
        return false;
    }
    if (!texture->InitTexture(kInitialTextureSize, kInitialTextureSize, kTexFormatAlpha8, 0, 1, -1, 0))
    {
        error = "cannot make the default font's texture";
        return false;
    }
    texture->SetName("Font Texture");
    material->SetName("Font.mat");
    material->SetShader(shader);
    // Stored as an asset file holds them: the shader's two properties.
    FastPropertyName mainTexture, color;
    mainTexture.Init("_MainTex");
    color.Init("_Color");
    CorvaPropertySheet& saved = material->GetSavedProperties();
    saved.m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>(texture);
    saved.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);

    font->SetName("Arial.ttf");
    TextRendering::FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = TextRendering::kDynamicFont;
    // The whole font file is embedded in the font. The names stay "Arial" whatever file the bytes
    // came from.
    impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    impl.m_FontNames.assign(1, core::string("Arial"));
    font->SetFontSize(16);
    font->SetTexture(PPtr<Texture>(texture));
    font->SetDefaultMaterial(PPtr<Material>(material));

    // Maps the shader's instance ID to 10101, so the material's shader reference gets that ID
    // without the object itself being added.
    writer.AddExternalObject(shader->GetInstanceID(), 0, kShaderIdentifier);
    writer.AddObject(*material, kMaterialIdentifier);
    writer.AddObject(*font, kFontIdentifier);
    writer.AddObject(*texture, kTextureIdentifier);
    return true;
}

std::string FindLiberationSansRegular()
{
    uikit::FontDescriptor request;
    request.familyName = "Liberation Sans";
    request.symbolicTraits = 0u;
    const std::optional<uikit::FontDescriptor> found = uikit::MatchingFontDescriptor(request);
    // A match with a bold or italic trait is refused. Absent traits count as 0 and so pass as
    // regular.
    if (!found || !found->url ||
        (found->symbolicTraits.value_or(0) & (uikit::kFontBoldTrait | uikit::kFontItalicTrait)) != 0)
        return std::string();
    return *found->url;
}
