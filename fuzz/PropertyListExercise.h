#pragma once

#include "Platform/UIKit/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as an XML property list. A refused document gives a
// null value and a reason that names its line; an accepted one is a value
// of the kinds property lists hold, no deeper than the limit, and reading
// the same bytes again gives the same value.
inline void ExercisePropertyList(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    uikit::Value value;
    std::string error;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (!uikit::ReadPropertyList(bytes, size, value, error))
    {
        check(value.IsNull() && error.rfind("line ", 0) == 0);
        return;
    }
    check(error.empty() && !value.IsNull());
    struct Depth
    {
        static int Of(const uikit::Value& v)
        {
            int deepest = 0;
            for (const uikit::Value& element : v.Elements())
            {
                const int d = Of(element);
                deepest = d > deepest ? d : deepest;
            }
            return v.IsArray() || v.IsDictionary() ? deepest + 1 : deepest;
        }
    };
    check(Depth::Of(value) <= uikit::kPropertyListMaxDepth);
    if (value.IsDictionary())
        for (const uikit::Value& key : value.Keys())
            check(key.IsString());
    uikit::Value again;
    check(uikit::ReadPropertyList(bytes, size, again, error) && again == value);
}
