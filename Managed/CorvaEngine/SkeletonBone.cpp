/*
 * Describes the SkeletonBone struct to the managed runtime: first its class record, then its
 * fields by member pointer.
 */
#include "Managed/CorvaEngine/SkeletonBone.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// The struct has no s_Class of its own. This specialisation holds it and must stand outside
// namespace CorvaEngine.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::SkeletonBone>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::SkeletonBone>("CorvaEngine", "SkeletonBone", 0)};

namespace CorvaEngine
{
void SkeletonBone::Register(Nakri::ImageBuilder& image)
{
    // transformModified has no field behind it, so just its two accessors are listed.
    image.Class<SkeletonBone>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("name", &SkeletonBone::name)
        .Field("parentName", &SkeletonBone::parentName)
        .Field("position", &SkeletonBone::position)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scale", &SkeletonBone::scale)
        .Method<&SkeletonBone::get_transformModified>("get_transformModified")
        .Method<&SkeletonBone::set_transformModified>("set_transformModified");
}
} // namespace CorvaEngine
