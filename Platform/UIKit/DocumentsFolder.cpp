/*
 * The path is built on the first call and kept in a static string, which keeps the returned
 * pointer valid afterwards.
 */
#include "Platform/UIKit/DocumentsFolder.h"

#include "Platform/UIKit/AppFolders.h"

#include <string>

const char* GetDocumentsFolder()
{
    static const std::string path = []
    {
        const char* library = GetLibraryFolder();
        return library[0] == '\0' ? std::string() : std::string(library) + "/Documents";
    }();
    return path.empty() ? nullptr : path.c_str();
}
