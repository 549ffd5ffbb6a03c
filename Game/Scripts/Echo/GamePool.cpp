/*
 * Defines the runtime's record of the generic pool class, apart from the records of the
 * GamePool<T> instances, and registers it as a generic definition.
 */
#include "Game/Scripts/Echo/GamePool.h"

namespace Game
{
constinit Nakri::ClassInfo GamePoolDefinition::s_Class{
    Nakri::DescribeAbstractClass("", "GamePool`1", &System::Object::s_Class, uint32_t(sizeof(GamePool<System::Object>)),
                                 &Nakri::Array<System::Object*>::Construct)};

void RegisterGamePoolDefinition(Nakri::ImageBuilder& image)
{
    image.Class<GamePoolDefinition>().TypeAttributes(Nakri::kTypePublic).GenericDefinition();
}
} // namespace Game
