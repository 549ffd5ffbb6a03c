#include "Platform/ManagedRuntime/ClassLibrary/GenericInstance.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Report.h"

#include <map>
#include <mutex>
#include <utility>

namespace Nakri
{
constinit ClassInfo GenericArgument::s_Class{DescribeAbstractClass(
    "", "T", &System::Object::s_Class, uint32_t(sizeof(GenericArgument)), &Array<GenericArgument*>::Construct)};

namespace
{
struct SharedBody
{
    const ClassInfo* body = nullptr;
    uint32_t classWordOffset = 0;
};

using InstanceKey = std::pair<const ClassInfo*, std::vector<const ClassInfo*>>;

// Recursive: making an instance makes the instances its parent and members
// name, under the same lock.
struct InstanceTable
{
    std::recursive_mutex mutex;
    std::map<const ClassInfo*, SharedBody> bodies;
    std::map<InstanceKey, const ClassInfo*> instances;
};

InstanceTable& Table()
{
    static InstanceTable table;
    return table;
}

bool IsOverGenericArgument(const ClassInfo* klass)
{
    const std::vector<const ClassInfo*>& arguments = klass->GetGenericArguments();
    return klass->IsInflated() && arguments.size() == 1 && arguments[0] == &GenericArgument::s_Class;
}

struct Instantiation
{
    const ClassInfo* definition;
    const ClassInfo* argument;
    const ClassInfo* body;
    const ClassInfo* record;

    // The body's types as the instance sees them: the argument for T, the
    // instance for the body, instances over T made for the argument too.
    const ClassInfo* Substitute(const ClassInfo* type) const
    {
        if (type == nullptr)
            return nullptr;
        if (type == &GenericArgument::s_Class)
            return argument;
        if (type == body)
            return record;
        if (type->IsArray())
        {
            const ClassInfo* element = Substitute(type->GetElementClass());
            return element != type->GetElementClass() ? element->GetArrayClass() : type;
        }
        if (IsOverGenericArgument(type))
        {
            if (const ClassInfo* made = InstantiateGeneric(type->GetGenericDefinition(), {argument}))
                return made;
        }
        return type;
    }

    static void Build(ClassBuilderBase& builder, const void* context)
    {
        const Instantiation& self = *static_cast<const Instantiation*>(context);
        const ClassInfo* body = self.body;
        builder.TypeAttributes(body->GetTypeAttributes()).GenericInstanceOf(self.definition, {self.argument});
        for (const ClassInfo* interfaceClass : body->GetInterfaces())
            builder.Interface(self.Substitute(interfaceClass));
        for (const AttributeInfo& attribute : body->GetAttributes())
            builder.ClassAttribute(attribute);
        for (const FieldInfo* field : body->GetFields())
        {
            builder.AddField(field->GetName(), self.Substitute(field->GetType()), std::size_t(field->GetOffset()),
                             field->GetSize(), field->GetFlags(), field->GetStaticAddress());
            for (const AttributeInfo& attribute : field->GetAttributes())
                builder.FieldAttribute(attribute);
        }
        for (const MethodInfo* method : body->GetMethods())
        {
            std::vector<ParameterType> parameters = method->GetParameters();
            for (ParameterType& parameter : parameters)
                parameter.type = self.Substitute(parameter.type);
            builder.AddMethod(method->GetName(), method->GetFlags(), std::move(parameters),
                              self.Substitute(method->GetReturnType()), method->GetInvoker(),
                              method->IsGenericDefinition());
            if (method->GetDirectSignature() != nullptr)
                builder.SetDirectEntry(method->GetDirectSignature(), method->GetDirectEntryFunction(),
                                       method->GetUnframedEntryFunction());
            for (const AttributeInfo& attribute : method->GetAttributes())
                builder.MethodAttribute(attribute);
        }
    }
};

const ClassInfo* FindRegisteredInstance(const ClassInfo* definition, const std::vector<const ClassInfo*>& arguments)
{
    for (const Image* image : GetLoadedImages())
    {
        for (const ClassInfo* klass : image->GetClasses())
        {
            if (klass->GetGenericDefinition() == definition && klass->GetGenericArguments() == arguments)
                return klass;
        }
    }
    return nullptr;
}

const ClassInfo* MakeFromBody(InstanceTable& table, const ClassInfo* definition, const ClassInfo* argument)
{
    const auto shared = table.bodies.find(definition);
    if (shared == table.bodies.end())
        return nullptr;
    const ClassInfo* body = shared->second.body;
    const ClassInfo* parent = body->GetParent();
    if (parent != nullptr && IsOverGenericArgument(parent))
    {
        parent = InstantiateGeneric(parent->GetGenericDefinition(), {argument});
        if (parent == nullptr)
            NAKRI_ERROR_RETURN(nullptr, "Cannot make %s for %s: its base class has no instance for it",
                               body->GetFullName().c_str(), argument->GetTypeName().c_str());
    }
    ClassInfo* record = body->CreateSharedBodyClass(parent, shared->second.classWordOffset);
    if (record == nullptr)
        return nullptr;
    // In the table before its members: they may name the instance itself.
    const InstanceKey key{definition, {argument}};
    table.instances.emplace(key, record);
    const Instantiation instantiation{definition, argument, body, record};
    if (!Detail::RegisterRuntimeClass(body->GetImage(), record, &Instantiation::Build, &instantiation))
    {
        // The record stays allocated: nothing else points at it.
        table.instances.erase(key);
        return nullptr;
    }
    return record;
}
} // namespace

void ShareGenericBody(const ClassInfo* definition, const ClassInfo* body, std::size_t classWordOffset)
{
    InstanceTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    table.bodies[definition] = SharedBody{body, uint32_t(classWordOffset)};
}

const ClassInfo* InstantiateGeneric(const ClassInfo* definition, const std::vector<const ClassInfo*>& arguments)
{
    if (definition == nullptr || !definition->IsGenericDefinition())
        return nullptr;
    InstanceTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    const InstanceKey key{definition, arguments};
    if (const auto found = table.instances.find(key); found != table.instances.end())
        return found->second;
    const ClassInfo* instance = FindRegisteredInstance(definition, arguments);
    if (instance == nullptr && arguments.size() == 1)
    {
        const ClassInfo* argument = arguments[0];
        // Only references fit a body that holds its T as a reference.
        if (argument == nullptr || argument->IsValueType() || argument->IsGenericDefinition() ||
            argument == &GenericArgument::s_Class)
            return nullptr;
        return MakeFromBody(table, definition, argument);
    }
    if (instance != nullptr)
        table.instances.emplace(key, instance);
    return instance;
}
} // namespace Nakri
