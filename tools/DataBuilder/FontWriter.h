#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;
class SerializedFileWriter;

// The built-in default font's objects at their fixed local file IDs of the
// built-in resources file: the font "Arial.ttf" (10102) over Liberation Sans
// Regular, its Alpha8 texture (10103) and its default material "Font.mat"
// (10100) on the text shader written at 10101 in the same file.
class BuiltinFontWriter
{
public:
    static constexpr int64_t kMaterialIdentifier = 10100;
    static constexpr int64_t kShaderIdentifier = 10101;
    static constexpr int64_t kFontIdentifier = 10102;
    static constexpr int64_t kTextureIdentifier = 10103;

    BuiltinFontWriter() = default;
    BuiltinFontWriter(const BuiltinFontWriter&) = delete;
    BuiltinFontWriter& operator=(const BuiltinFontWriter&) = delete;
    // Destroys the objects it made: after the file has been written.
    ~BuiltinFontWriter();

    // Adds the three objects with the font file's bytes; false with a message
    // when the file cannot be read.
    bool Add(SerializedFileWriter& writer, const std::string& fontFile, std::string& error);
    // The font's instance ID once added; 0 before.
    int32_t GetFontInstanceID() const;

private:
    std::vector<Object*> m_Made;
};

// The installed Liberation Sans Regular (fonts-liberation2) found through
// fontconfig, which matches the family by name; empty when it is not installed.
std::string FindLiberationSansRegular();
