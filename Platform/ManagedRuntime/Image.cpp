/*
 * Turns the classes that list functions register in code into loaded images that can be searched
 * by name. Builder calls write into a PendingImage and note mistakes as text, Check tests the
 * image as a whole and reports what is unsound, and Commit hands the metadata to the class records
 * and fills the name lookup. The state shared by these steps sits in one ImageRegistry without a
 * lock, so images are added before the start, loaded during it and only read later. The core
 * library goes through the same steps first, and nothing else loads if it fails. A class made at
 * run time passes the same checks but joins neither the image's class list nor the lookup.
 */
#include "Platform/ManagedRuntime/Image.h"

#include "Platform/ManagedRuntime/ClassMetadata.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Nakri
{
namespace
{
constexpr const char* kCorlibName = "mscorlib.dll";

// The length in front keeps the border between the two texts: ("A", "BC") gives "1:ABC" and ("AB",
// "C") gives "2:ABC", which would be the same key if the texts were merely joined.
std::string ClassKey(std::string_view nameSpace, std::string_view name)
{
    std::string key = std::to_string(nameSpace.size());
    key += ':';
    key += nameSpace;
    key += name;
    return key;
}

// For error texts, where the class may be the very thing that is missing, as after
// Interface(nullptr).
std::string Describe(const ClassInfo* klass)
{
    return klass != nullptr ? klass->GetFullName() : std::string("(null)");
}
} // namespace

// One class as the list function registers it, before the checks.
struct PendingClass
{
    // Only pointed to, while the metadata, fields and methods below are owned until Attach
    // releases them. An entry that fails its check therefore frees them and leaves the record as
    // it was.
    ClassInfo* record = nullptr;
    std::unique_ptr<ClassMetadata> metadata = std::make_unique<ClassMetadata>();
    std::vector<std::unique_ptr<FieldInfo>> fields;
    std::vector<std::unique_ptr<MethodInfo>> methods;
    // Builder calls chain and have no way to fail, so they note mistakes here; Check adds the
    // class and image names and reports them.
    std::vector<std::string> errors;
};

// Lives for one load or trial check. Whatever Attach has not taken over by then is discarded with
// it.
struct PendingImage
{
    std::string name;
    // Stable addresses: builders point into it.
    std::deque<PendingClass> classes;
};

// The loaded images and what start loads. Written before and during the
// start, only read afterwards.
class ImageRegistry
{
public:
    // Built on the first call, so it exists even when a static initializer in another file is the
    // first to add an image.
    static ImageRegistry& Get()
    {
        static ImageRegistry registry;
        return registry;
    }

    bool Add(const char* fileName, ImageListFunction listFunction);
    bool LoadAll();
    bool Check(PendingImage& image);
    Image* Commit(PendingImage& image);
    Image* FindImage(std::string_view fileName) const;

    static bool RunListFunction(PendingImage& image, ImageListFunction listFunction);
    // With a null pending image only classes that already carry metadata are found.
    static const ClassMetadata* MetadataOf(const ClassInfo* klass, const PendingImage* pending);
    // The registered fields of a loaded or a pending class.
    static std::vector<const FieldInfo*> FieldsOf(const ClassInfo* klass, const PendingImage* pending);
    static void ComputeUnregisteredWords(ClassInfo* klass);
    // Hands a checked class's registration to its record.
    static ClassMetadata* Attach(PendingClass& entry, const Image* image);
    bool RegisterRuntimeClass(const Image* image, ClassInfo* record, Detail::RuntimeClassBuildFunction build,
                              const void* context);

    // In the order added, which is also the order of loading.
    std::vector<std::pair<std::string, ImageListFunction>> added;
    std::vector<Image*> images;
    // Set once the core library is committed; LoadAll also reads it as the mark that loading has
    // taken place.
    Image* corlib = nullptr;
    std::map<std::string, std::map<std::string, const ClassInfo*>> byName;
};

// Flags are OR-ed in, so repeated calls add up and none can clear a flag.
ClassBuilderBase& ClassBuilderBase::TypeAttributes(uint32_t attributes)
{
    m_Pending->metadata->typeAttributes |= attributes;
    return *this;
}

// Only stored here. Check later demands that the outer class was registered before this one in the
// same image.
ClassBuilderBase& ClassBuilderBase::NestedIn(const ClassInfo* outer)
{
    m_Pending->metadata->declaringClass = outer;
    return *this;
}

ClassBuilderBase& ClassBuilderBase::GenericDefinition()
{
    m_Pending->metadata->isGenericDefinition = true;
    return *this;
}

// Stores the definition untested, because it may be registered later in the same image; Check
// looks it up. A second call replaces the arguments instead of adding to them.
ClassBuilderBase& ClassBuilderBase::GenericInstanceOf(const ClassInfo* definition,
                                                      std::initializer_list<const ClassInfo*> arguments)
{
    m_Pending->metadata->genericDefinition = definition;
    m_Pending->metadata->genericArguments.assign(arguments.begin(), arguments.end());
    return *this;
}

// A null or non-interface class is noted as an error and not stored, so the list of interfaces
// holds no null.
ClassBuilderBase& ClassBuilderBase::Interface(const ClassInfo* interfaceClass)
{
    if (interfaceClass == nullptr || !interfaceClass->IsInterface())
        m_Pending->errors.push_back("declares " + Describe(interfaceClass) + ", which is not an interface, as one");
    else
        m_Pending->metadata->interfaces.push_back(interfaceClass);
    return *this;
}

ClassBuilderBase& ClassBuilderBase::ClassAttribute(const AttributeInfo& attribute)
{
    m_Pending->metadata->attributes.push_back(attribute);
    return *this;
}

// Goes to the field added last, so the call must directly follow that field's own registration,
// before the next field.
ClassBuilderBase& ClassBuilderBase::FieldAttribute(const AttributeInfo& attribute)
{
    if (m_Pending->fields.empty())
        m_Pending->errors.push_back("gives a field attribute before any field");
    else
        m_Pending->fields.back()->m_Attributes.push_back(attribute);
    return *this;
}

// Goes to the method added last, in the same way as FieldAttribute does for fields.
ClassBuilderBase& ClassBuilderBase::MethodAttribute(const AttributeInfo& attribute)
{
    if (m_Pending->methods.empty())
        m_Pending->errors.push_back("gives a method attribute before any method");
    else
        m_Pending->methods.back()->m_Attributes.push_back(attribute);
    return *this;
}

// Fills in the method added last. Both functions arrive with their real types erased, and the
// signature is kept beside them to tell which type they had.
ClassBuilderBase& ClassBuilderBase::SetDirectEntry(const void* signature, void (*function)(), void (*unframed)())
{
    if (m_Pending->methods.empty())
        m_Pending->errors.push_back("gives a typed entry before any method");
    else
    {
        m_Pending->methods.back()->m_DirectSignature = signature;
        m_Pending->methods.back()->m_DirectEntry = function;
        m_Pending->methods.back()->m_UnframedEntry = unframed;
    }
    return *this;
}

// A field with mistakes is still added: attributes that follow then land on it and not on the
// field before, and Check can report all mistakes together. A null name becomes "" so that the
// texts below can be built.
ClassBuilderBase& ClassBuilderBase::AddField(const char* name, const ClassInfo* type, std::size_t offset,
                                             std::size_t size, uint32_t flags, void* staticAddress)
{
    auto field = std::make_unique<FieldInfo>();
    field->m_Name = name != nullptr ? name : "";
    field->m_Parent = m_Pending->record;
    field->m_Type = type;
    field->m_Offset = int32_t(offset);
    field->m_Size = uint32_t(size);
    field->m_Flags = flags;
    field->m_StaticAddress = staticAddress;
    if (field->m_Name[0] == '\0')
        m_Pending->errors.push_back("registers a field without a name");
    if (type == nullptr)
        m_Pending->errors.push_back(std::string("registers the field ") + field->m_Name + " without a type");
    // A static field has no place in the instance, so its storage address is the only way to reach
    // it.
    if ((flags & kFieldStatic) != 0 && staticAddress == nullptr)
        m_Pending->errors.push_back(std::string("registers the static field ") + field->m_Name +
                                    " without its storage");
    m_Pending->fields.push_back(std::move(field));
    return *this;
}

// As with fields, a nameless method is noted as an error but still added, so a following attribute
// or typed entry meets the right method.
ClassBuilderBase& ClassBuilderBase::AddMethod(const char* name, uint32_t flags, std::vector<ParameterType> parameters,
                                              const ClassInfo* returnType, InvokerFunction invoker,
                                              bool genericDefinition)
{
    auto method = std::make_unique<MethodInfo>();
    method->m_Name = name != nullptr ? name : "";
    method->m_Class = m_Pending->record;
    method->m_Flags = flags;
    method->m_GenericDefinition = genericDefinition;
    method->m_Parameters = std::move(parameters);
    method->m_ReturnType = returnType;
    method->m_Invoker = invoker;
    if (method->m_Name[0] == '\0')
        m_Pending->errors.push_back("registers a method without a name");
    m_Pending->methods.push_back(std::move(method));
    return *this;
}

// The returned pointer stays good while further classes are added, because a deque does not move
// its elements when it grows at the end. A non-null underlying class is what marks the class as an
// enum.
PendingClass* ImageBuilder::Add(ClassInfo* record, const ClassInfo* enumUnderlyingClass)
{
    PendingClass& pending = m_Pending->classes.emplace_back();
    pending.record = record;
    if (enumUnderlyingClass != nullptr)
    {
        pending.metadata->isEnum = true;
        pending.metadata->enumUnderlyingClass = enumUnderlyingClass;
    }
    return &pending;
}

bool ImageRegistry::Add(const char* fileName, ImageListFunction listFunction)
{
    // A later addition would have no effect, since LoadAll returns at once when the core library
    // is loaded.
    if (GetRuntimeState() != RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(false, "Cannot add the image %s: the managed runtime has started",
                           fileName != nullptr ? fileName : "(null)");
    if (fileName == nullptr || fileName[0] == '\0' || listFunction == nullptr)
        NAKRI_ERROR_RETURN(false, "An image needs a file name and a list function");
    if (std::strcmp(fileName, kCorlibName) == 0)
        NAKRI_ERROR_RETURN(false, "The image %s is the runtime's own", fileName);
    // A plain search is enough here, and the vector has to keep the order of the calls for
    // loading.
    for (const auto& entry : added)
    {
        if (entry.first == fileName)
            NAKRI_ERROR_RETURN(false, "The image %s was added before", fileName);
    }
    added.emplace_back(fileName, listFunction);
    return true;
}

// The result says nothing about the registrations; mistakes wait in the pending classes for Check.
bool ImageRegistry::RunListFunction(PendingImage& image, ImageListFunction listFunction)
{
    ImageBuilder builder(&image);
    listFunction(builder);
    return true;
}

// Attached metadata comes first and covers images loaded earlier. Records of the image being
// checked have none until Attach, so those classes are sought among the pending ones. Null when
// neither holds the class.
const ClassMetadata* ImageRegistry::MetadataOf(const ClassInfo* klass, const PendingImage* pending)
{
    if (klass == nullptr)
        return nullptr;
    if (klass->m_Metadata != nullptr)
        return klass->m_Metadata;
    if (pending != nullptr)
    {
        for (const PendingClass& candidate : pending->classes)
        {
            if (candidate.record == klass)
                return candidate.metadata.get();
        }
    }
    return nullptr;
}

// Needs a class that is not null. Pending fields are read from the entry itself, because they
// enter the metadata only in Attach. The pointers stay owned by the metadata or the entry.
std::vector<const FieldInfo*> ImageRegistry::FieldsOf(const ClassInfo* klass, const PendingImage* pending)
{
    if (klass->m_Metadata != nullptr)
        return klass->m_Metadata->fields;
    std::vector<const FieldInfo*> fields;
    if (pending != nullptr)
    {
        for (const PendingClass& candidate : pending->classes)
        {
            if (candidate.record != klass)
                continue;
            for (const auto& field : candidate.fields)
                fields.push_back(field.get());
            break;
        }
    }
    return fields;
}

// Changes no record and does not stop at the first mistake, so one run reports everything wrong
// with the image. Commit relies on what is established here, above all on the order of nested
// classes.
bool ImageRegistry::Check(PendingImage& image)
{
    std::vector<std::string> errors;
    auto fail = [&](const ClassInfo* klass, const std::string& what)
    { errors.push_back(Describe(klass) + " in " + image.name + ": " + what); };

    std::map<std::string, const ClassInfo*> names;
    // The classes visited so far, used both to find duplicates and to prove that a declaring class
    // came earlier.
    std::vector<const ClassInfo*> seen;
    for (PendingClass& pending : image.classes)
    {
        ClassInfo* klass = pending.record;
        ClassMetadata& metadata = *pending.metadata;
        for (const std::string& error : pending.errors)
            fail(klass, error);
        // A record holds one registration; attaching a second would replace metadata that loaded
        // classes may already point to.
        if (klass->m_Metadata != nullptr)
            fail(klass, "the class was registered by another image");
        if (std::find(seen.begin(), seen.end(), klass) != seen.end())
            fail(klass, "the class is registered twice");
        if (klass->IsArray())
            fail(klass, "array classes are made, not registered");

        // Nested classes are told apart by their declaring class.
        std::string key = ClassKey(klass->GetNamespace(), klass->GetName());
        if (metadata.declaringClass != nullptr)
        {
            // Commit adds a nested class to its declaring class's metadata in registration order,
            // so that metadata must be attached by then; with the order reversed it would go
            // through a null pointer.
            if (std::find(seen.begin(), seen.end(), metadata.declaringClass) == seen.end())
                fail(klass, "its declaring class " + Describe(metadata.declaringClass) +
                                " is not registered before it in the same image");
            // The declaring record's address goes in front, so an "Item" nested in each of two
            // classes gives two keys, while two "Item" classes nested in the same one collide and
            // are reported.
            key = std::to_string(reinterpret_cast<std::uintptr_t>(metadata.declaringClass)) + "/" + key;
        }
        // Instances of a generic type share its name and are not found by it.
        if (metadata.genericDefinition == nullptr && !names.emplace(key, klass).second)
            fail(klass, "another class of the image has the same namespace and name");
        seen.push_back(klass);

        if (metadata.genericDefinition != nullptr)
        {
            // The definition may stand anywhere in this image or in one loaded earlier. An image
            // that uses another image's definition must therefore be added after it.
            const ClassMetadata* definition = MetadataOf(metadata.genericDefinition, &image);
            if (definition == nullptr || !definition->isGenericDefinition)
                fail(klass, Describe(metadata.genericDefinition) + " is not a registered generic definition");
            if (std::strcmp(metadata.genericDefinition->GetName(), klass->GetName()) != 0)
                fail(klass, std::string("a generic instance is named like its definition, ") +
                                metadata.genericDefinition->GetName());
        }
        if (metadata.isGenericDefinition && std::strchr(klass->GetName(), '`') == nullptr)
            fail(klass, "a generic definition's name ends in a grave accent and its arity");

        // Instance fields: after everything the parents register, ascending,
        // inside the instance; the very first right after the header.
        std::size_t lowest = 0;
        bool parentHasFields = false;
        // Walks all ancestors, not just the direct parent, since a parent without registered
        // fields may itself derive from one that has some. Example: a parent field at 16 of 8
        // bytes makes lowest 24, so a field of this class at 20 is refused and one at 24 passes.
        for (const ClassInfo* parent = klass->GetParent(); parent != nullptr; parent = parent->GetParent())
        {
            for (const FieldInfo* field : FieldsOf(parent, &image))
            {
                if (!field->IsStatic())
                {
                    lowest = std::max(lowest, std::size_t(field->GetOffset()) + field->GetSize());
                    parentHasFields = true;
                }
            }
        }
        // When the parent is nothing but the header, this class's own members begin right behind
        // it, which allows the exact test below. A larger parent without registered fields may
        // hold members that the records do not know.
        const bool parentIsHeaderOnly =
            klass->GetParent() != nullptr && klass->GetParent()->GetInstanceSize() == System::Object::kHeaderSize;
        bool first = true;
        for (const auto& field : pending.fields)
        {
            if (field->IsStatic())
                continue;
            const std::size_t offset = std::size_t(field->GetOffset());
            const std::size_t end = offset + field->GetSize();
            // The exact test is for the first instance field only: at 24 it would mean that
            // something at 16 was left out. Later fields must merely not start before the end of
            // the previous ones, so gaps are accepted, and ComputeUnregisteredWords lists the
            // whole words in them.
            if (first && !parentHasFields && parentIsHeaderOnly && offset != System::Object::kHeaderSize)
                fail(klass, std::string("its first field ") + field->GetName() + " is at offset " +
                                std::to_string(offset) + "; managed fields start at 16 (register the leading member)");
            else if (offset < std::max(lowest, std::size_t(System::Object::kHeaderSize)))
                fail(klass, std::string("the field ") + field->GetName() + " at offset " + std::to_string(offset) +
                                " is not after the fields registered before it (declaration order)");
            // An end equal to the instance size is still inside.
            if (end > klass->GetInstanceSize())
                fail(klass, std::string("the field ") + field->GetName() + " ends at " + std::to_string(end) +
                                ", outside the instance of " + std::to_string(klass->GetInstanceSize()) + " bytes");
            // The maximum keeps the limit from falling back after a misplaced field: with lowest
            // at 32, a field that ends at 24 leaves it at 32.
            lowest = std::max(lowest, end);
            first = false;
        }
    }
    for (const std::string& error : errors)
        NAKRI_REPORT_ERROR("Class registration error: %s", error.c_str());
    return errors.empty();
}

// Call only after Check returned true for the same image. The Image and its Assembly point at each
// other and are not freed here, as callers keep plain pointers to them.
Image* ImageRegistry::Commit(PendingImage& pending)
{
    Image* image = new Image();
    image->m_Name = pending.name;
    // Cuts at the last dot only: "mscorlib.dll" gives "mscorlib" and "A.B.dll" gives "A.B". A name
    // without a dot is taken whole.
    const std::size_t dot = pending.name.rfind('.');
    image->m_AssemblyName = dot == std::string::npos ? pending.name : pending.name.substr(0, dot);
    image->m_Assembly = new Assembly();
    image->m_Assembly->m_Image = image;
    // Creates the image's lookup even when it has no classes, and the reference stays good because
    // map entries do not move.
    std::map<std::string, const ClassInfo*>& lookup = byName[pending.name];

    for (PendingClass& entry : pending.classes)
    {
        ClassInfo* klass = entry.record;
        const ClassMetadata* metadata = Attach(entry, image);
        image->m_Classes.push_back(klass);
        // A nested class is reachable through its declaring class and not by name. A generic
        // instance that is not nested goes into neither list, because its name is that of its
        // definition.
        if (metadata->declaringClass != nullptr)
            const_cast<ClassMetadata*>(metadata->declaringClass->m_Metadata)->nestedClasses.push_back(klass);
        else if (metadata->genericDefinition == nullptr)
            lookup.emplace(ClassKey(klass->GetNamespace(), klass->GetName()), klass);
    }
    // A second pass, because a parent may be registered after its child: its fields count only
    // once its metadata is attached, and would otherwise show up as unregistered words of the
    // child.
    for (const ClassInfo* klass : image->m_Classes)
        ComputeUnregisteredWords(const_cast<ClassInfo*>(klass));
    images.push_back(image);
    return image;
}

// Marks each byte that a registered instance field of the class or its ancestors covers, then
// lists the words left bare, which may hold references no record describes. With 8-byte pointers,
// a size of 40 and fields at 16 (8 bytes) and 32 (4 bytes), the words are 16, 24 and 32, and only
// 24 is listed.
void ImageRegistry::ComputeUnregisteredWords(ClassInfo* klass)
{
    ClassMetadata* metadata = const_cast<ClassMetadata*>(klass->m_Metadata);
    metadata->unregisteredWords.clear();
    // Leaves the list empty: there are no references to miss in such a class.
    if (klass->IsReferenceFree() || klass->IsInterface())
        return;
    const std::size_t size = klass->GetInstanceSize();
    std::vector<bool> covered(size, false);
    for (const ClassInfo* owner = klass; owner != nullptr; owner = owner->GetParent())
    {
        // An ancestor without a registration covers nothing, so its words are listed as
        // unregistered.
        if (owner->m_Metadata == nullptr)
            continue;
        for (const FieldInfo* field : owner->m_Metadata->fields)
        {
            if (field->IsStatic())
                continue;
            // Clipped to this instance's size, which keeps the index inside covered for ancestors'
            // fields too.
            const std::size_t end = std::min(size, std::size_t(field->GetOffset()) + field->GetSize());
            for (std::size_t byte = std::size_t(field->GetOffset()); byte < end; ++byte)
                covered[byte] = true;
        }
    }
    // A reference needs a whole aligned word: a word with any registered
    // byte holds none that the records miss.
    for (std::size_t word = System::Object::kHeaderSize; word + sizeof(void*) <= size; word += sizeof(void*))
    {
        // A tail shorter than a word is not looked at: with a size of 28 and 8-byte pointers, only
        // the word at 16 is tested.
        if (std::none_of(covered.begin() + std::ptrdiff_t(word), covered.begin() + std::ptrdiff_t(word + sizeof(void*)),
                         [](bool b) { return b; }))
            metadata->unregisteredWords.push_back(uint32_t(word));
    }
}

// Runs the build function on a pending image of one class, so the rules are those of a list
// function.
bool ImageRegistry::RegisterRuntimeClass(const Image* image, ClassInfo* record, Detail::RuntimeClassBuildFunction build,
                                         const void* context)
{
    if (image == nullptr || record == nullptr || build == nullptr)
        NAKRI_ERROR_RETURN(false, "A class made at run time needs an image, a record and its members");
    PendingImage pending;
    // Takes the real image's name for the error texts. As this class is alone in the pending
    // image, a generic definition must already be loaded, and NestedIn fails the check because no
    // declaring class can come before it.
    pending.name = image->GetName();
    PendingClass& entry = pending.classes.emplace_back();
    entry.record = record;
    ClassBuilder<System::Object> builder(&entry);
    build(builder, context);
    if (!Check(pending))
        return false;
    // Must come before the next call, which reads the fields through the record's metadata.
    Attach(entry, image);
    ComputeUnregisteredWords(record);
    return true;
}

// Moves ownership out of the entry into metadata that the record then points to for good. Works
// once per entry, since the entry's own pointer is null afterwards. From here on MetadataOf and
// FieldsOf find the class through its record.
ClassMetadata* ImageRegistry::Attach(PendingClass& entry, const Image* image)
{
    ClassMetadata* metadata = entry.metadata.release();
    metadata->image = image;
    for (auto& field : entry.fields)
        metadata->fields.push_back(field.release());
    for (auto& method : entry.methods)
        metadata->methods.push_back(method.release());
    entry.record->m_Metadata = metadata;
    return metadata;
}

bool ImageRegistry::LoadAll()
{
    // A repeated call loads nothing and returns true.
    if (corlib != nullptr)
        return true;
    bool sound = true;
    {
        PendingImage pending;
        pending.name = kCorlibName;
        RunListFunction(pending, &Detail::RegisterCorlib);
        if (!Check(pending))
            return false;
        corlib = Commit(pending);
    }
    // An unsound image is skipped and the others are still tried, so one start reports the errors
    // of all of them; the result is false even though the sound ones are loaded.
    for (const auto& [name, listFunction] : added)
    {
        PendingImage pending;
        pending.name = name;
        RunListFunction(pending, listFunction);
        if (!Check(pending))
        {
            sound = false;
            continue;
        }
        Commit(pending);
    }
    return sound;
}

// Compares exactly, so upper and lower case and the extension matter.
Image* ImageRegistry::FindImage(std::string_view fileName) const
{
    for (Image* image : images)
    {
        if (image->GetName() == fileName)
            return image;
    }
    return nullptr;
}

const ClassInfo* Image::FindClass(const char* nameSpace, const char* name) const
{
    if (nameSpace == nullptr || name == nullptr)
        return nullptr;
    const auto& registry = ImageRegistry::Get().byName;
    // Uses find and not the index operator, which would insert an entry and so write to a map that
    // threads read without a lock.
    const auto classes = registry.find(m_Name);
    if (classes == registry.end())
        return nullptr;
    // The empty namespace is an ordinary key: the class "Item" without one is sought as "0:Item".
    const auto found = classes->second.find(ClassKey(nameSpace, name));
    return found != classes->second.end() ? found->second : nullptr;
}

Assembly* Domain::OpenAssembly(const char* fileName) const
{
    if (fileName == nullptr)
        return nullptr;
    Image* image = ImageRegistry::Get().FindImage(fileName);
    return image != nullptr ? image->GetAssembly() : nullptr;
}

bool AddImage(const char* fileName, ImageListFunction listFunction)
{
    return ImageRegistry::Get().Add(fileName, listFunction);
}

Image* GetCorlibImage()
{
    return ImageRegistry::Get().corlib;
}

// Hands out the registry's own vector, not a copy, so iterators into it do not survive an image
// being added during the load.
const std::vector<Image*>& GetLoadedImages()
{
    return ImageRegistry::Get().images;
}

// FindClass answers null for null texts, so they end in the same report as an absent class. The
// placeholders are needed because a null pointer must not be given to a %s.
System::Exception* NewExceptionByName(const Image* image, const char* nameSpace, const char* name, const char* message)
{
    const ClassInfo* klass = image != nullptr ? image->FindClass(nameSpace, name) : nullptr;
    if (klass == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create the exception %s.%s: no such class in %s",
                           nameSpace != nullptr ? nameSpace : "(null)", name != nullptr ? name : "(null)",
                           image != nullptr ? image->GetName().c_str() : "a null image");
    return System::Exception::New(klass, message);
}

namespace Detail
{
bool LoadRegisteredImages()
{
    return ImageRegistry::Get().LoadAll();
}

bool RegisterRuntimeClass(const Image* image, ClassInfo* record, RuntimeClassBuildFunction build, const void* context)
{
    return ImageRegistry::Get().RegisterRuntimeClass(image, record, build, context);
}

// The pending image is dropped at the end, so the records stay untouched and the same list
// function can still be loaded. For a list function whose classes are already loaded the answer is
// false, because Check refuses records that have metadata.
bool CheckImageRegistration(const char* fileName, ImageListFunction listFunction)
{
    if (fileName == nullptr || listFunction == nullptr)
        return false;
    PendingImage pending;
    pending.name = fileName;
    ImageRegistry::RunListFunction(pending, listFunction);
    return ImageRegistry::Get().Check(pending);
}
} // namespace Detail
} // namespace Nakri
