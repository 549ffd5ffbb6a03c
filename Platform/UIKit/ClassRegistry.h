#pragma once

// The layer's classes by name, as the platform's run-time lookup finds them:
// a name gives a factory of new objects, or nothing when the system has no
// such class. Main thread only.

#include <memory>
#include <string_view>

namespace uikit
{
// The root of the objects the registry makes.
class Object
{
public:
    virtual ~Object() = default;
};

typedef std::unique_ptr<Object> (*ClassFactory)();

// The factory of the class with that name, or null.
ClassFactory LookUpClass(std::string_view name);
// A new object of the named class, or null when there is no such class.
std::unique_ptr<Object> MakeObjectOfClass(std::string_view name);

// Enters or replaces a class; a null factory takes the class away (a system
// without it).
void RegisterClass(std::string_view name, ClassFactory factory);
// Back to the classes the layer has of its own.
void ResetClassRegistry();
} // namespace uikit
