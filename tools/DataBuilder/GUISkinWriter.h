#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GUIStyle;
class MonoBehaviour;
class SerializedFileWriter;
class Texture2D;

// The built-in GUI skin of the built-in resources file: the "GUISkin" script
// asset (12001), the skin "GameSkin/GameSkin.guiskin" (11000), a script
// object of that script, and its 26 textures (11001 to 11026), with the
// built-in font as the skin's font. The images and style values are ours,
// all in the table of GUISkinWriter.cpp.
//
//     GUISkinWriter skin;
//     if (!skin.Add(writer, fontInstanceID, error)) ...
//     writer.WriteToMemory(bytes);   // before skin goes out of scope
class GUISkinWriter
{
public:
    static constexpr int64_t kSkinIdentifier = 11000;
    static constexpr int64_t kFirstTextureIdentifier = 11001;
    static constexpr int32_t kTextureCount = 26;
    static constexpr int64_t kScriptIdentifier = 12001;
    // The textures' names in identifier order, as the resource table spells them.
    static const char* const kTextureNames[kTextureCount];

    GUISkinWriter() = default;
    GUISkinWriter(const GUISkinWriter&) = delete;
    GUISkinWriter& operator=(const GUISkinWriter&) = delete;
    // Destroys the objects it made: after the file has been written.
    ~GUISkinWriter();

    // Adds the script asset, the skin and its textures; the font (an object
    // of the same file, 0 for none) becomes the skin's font. False with a
    // message when the skin cannot be made (the scripting runtime is not
    // running or the GUI module is absent).
    bool Add(SerializedFileWriter& writer, int32_t fontInstanceID, std::string& error);

    // Texture i (0 to 25) of the table, named as kTextureNames says; the
    // caller owns it. Null when it cannot be made.
    static Texture2D* MakeTexture(int32_t index);
    // Slot's values of the table (the skin's slot order); backgrounds are
    // taken from textures, in the table's order.
    static void FillStyle(int32_t slot, GUIStyle& style, const std::vector<Texture2D*>& textures);

    // What Add made, for tests: the skin and the textures in identifier order.
    MonoBehaviour* GetSkin() const { return m_Skin; }
    const std::vector<Texture2D*>& GetTextures() const { return m_Textures; }

private:
    std::vector<int32_t> m_Made;
    std::vector<Texture2D*> m_Textures;
    MonoBehaviour* m_Skin = nullptr;
};
