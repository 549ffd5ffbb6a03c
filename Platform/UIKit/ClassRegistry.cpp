/*
 * Keeps one table for the whole process from class name to factory function, filled with the
 * built-in class on first use. Lookup, creation, registration and reset all reach it through
 * Classes(), which takes no lock.
 */
#include "Platform/UIKit/ClassRegistry.h"

#include "Platform/UIKit/LocalNotification.h"

#include <map>
#include <string>

namespace uikit
{
namespace
{
std::unique_ptr<Object> MakeLocalNotificationObject()
{
    return std::make_unique<LocalNotification>();
}

// std::less<> lets find() take a string_view without building a std::string for it.
typedef std::map<std::string, ClassFactory, std::less<>> ClassTable;

ClassTable BuiltinClassTable()
{
    return ClassTable{{"UILocalNotification", &MakeLocalNotificationObject}};
}

ClassTable& Classes()
{
    static ClassTable table = BuiltinClassTable();
    return table;
}
} // namespace

ClassFactory LookUpClass(std::string_view name)
{
    const ClassTable& table = Classes();
    const auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}

std::unique_ptr<Object> MakeObjectOfClass(std::string_view name)
{
    const ClassFactory factory = LookUpClass(name);
    return factory != nullptr ? factory() : nullptr;
}

void RegisterClass(std::string_view name, ClassFactory factory)
{
    ClassTable& table = Classes();
    // The entry is looked up first and erased by iterator; taking away a name that is not there
    // does nothing.
    if (factory == nullptr)
    {
        const auto found = table.find(name);
        if (found != table.end())
            table.erase(found);
        return;
    }
    table.insert_or_assign(std::string(name), factory);
}

void ResetClassRegistry()
{
    Classes() = BuiltinClassTable();
}
} // namespace uikit
