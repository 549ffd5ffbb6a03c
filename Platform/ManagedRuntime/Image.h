#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace System
{
class Exception;
}

namespace Nakri
{
class Assembly;
class ClassBuilderBase;
class ClassInfo;
class ImageBuilder;

// The classes of one assembly, registered in code by the image's list
// function when the runtime starts (no metadata file is read).
class Image
{
public:
    // The file name ("CorvaEngine.dll").
    const std::string& GetName() const { return m_Name; }
    // The file name without its extension ("CorvaEngine").
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    Assembly* GetAssembly() const { return m_Assembly; }
    // Registration order; nested classes included.
    const std::vector<const ClassInfo*>& GetClasses() const { return m_Classes; }

    // A class that is neither nested nor a generic instance, by namespace
    // ("" for none) and name; null when absent or for null texts.
    const ClassInfo* FindClass(const char* nameSpace, const char* name) const;

private:
    friend class ImageRegistry;

    std::string m_Name;
    std::string m_AssemblyName;
    Assembly* m_Assembly = nullptr;
    std::vector<const ClassInfo*> m_Classes;
};

class Assembly
{
public:
    Image* GetImage() const { return m_Image; }

private:
    friend class ImageRegistry;

    Image* m_Image = nullptr;
};

// Registers the classes of one image; run once, when the runtime starts.
using ImageListFunction = void (*)(ImageBuilder& image);

// Adds an image to load at start, before Initialize (as the internal calls
// are). False, reported, after the start, for an empty name, for the
// core-library name and for a name added before.
bool AddImage(const char* fileName, ImageListFunction listFunction);

// "mscorlib.dll"; null before the start.
Image* GetCorlibImage();
// Every loaded image: the core library first, then in the order added.
const std::vector<Image*>& GetLoadedImages();

// A new exception of the class found by image, namespace and name, with the
// UTF-8 message. Null, reported, when the class is absent or is not an
// exception class.
System::Exception* NewExceptionByName(const Image* image, const char* nameSpace, const char* name,
                                      const char* message);

namespace Detail
{
// Initialize: builds the core library and every added image; false, with
// each registration error reported, when a registration is not sound.
bool LoadRegisteredImages();

// Runs an image's list function and checks what it registers without
// loading it: what LoadRegisteredImages checks.
bool CheckImageRegistration(const char* fileName, ImageListFunction listFunction);

// The core library's list function.
void RegisterCorlib(ImageBuilder& image);

// Registers a class record made after the start (ClassInfo::
// CreateSharedBodyClass) in image: build adds its members as a list function
// does. The class reports the image, but is not among the image's classes
// nor found by name (those lists are read without a lock). False, with the
// errors reported, when the registration is not sound; the record then
// stays without one. Once per record.
using RuntimeClassBuildFunction = void (*)(ClassBuilderBase& builder, const void* context);
bool RegisterRuntimeClass(const Image* image, ClassInfo* record, RuntimeClassBuildFunction build,
                          const void* context);
} // namespace Detail
} // namespace Nakri
