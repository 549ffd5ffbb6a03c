/*
 * Checks that CheckFrozen on a procedural material passes until the frozen flag is set and from
 * then on raises a managed exception naming the material and the refused operation.
 */
#include "Runtime/Core/Object.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Operations of a frozen procedural material raise to the script that called them.
TEST(ProceduralMaterialFrozen, RaisesInvalidOperationException)
{
    LogCapture log;
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        CreateObjectFromType(ProceduralMaterial::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, material);
    material->SetName("Rust");
    // The same call before the flag is set gives the baseline, so the later exception can be put
    // down to the flag alone.
    EXPECT_EQ(nullptr, Nakri::RunGuarded([&] { material->CheckFrozen("RebuildTextures"); }));
    // The flag is added to the existing ones, so nothing else about the material's state changes
    // between the two calls.
    material->SetFlags(material->GetFlags() | kProceduralFrozen);
    System::Exception* raised = Nakri::RunGuarded([&] { material->CheckFrozen("RebuildTextures"); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(&System::InvalidOperationException::s_Class, raised->GetClass());
    // "Rust" is the name set above and "RebuildTextures" the argument of CheckFrozen; the rest of
    // the text is fixed.
    EXPECT_EQ("ProceduralMaterial Rust has been frozen with FreezeAndReleaseSourceData() and RebuildTextures() cannot "
              "be used anymore.",
              System::String::ToUtf8(raised->GetMessage()));
    DestroySingleObject(material);
}
} // namespace
