#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Sprite.h"

#include <cstdint>
#include <vector>

// Sprites that a test makes, by instance ID, so that the ones it destroyed
// itself are passed over when the rest go.
class TestSprites
{
public:
    Sprite& Make(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(rect, pivot, pixelsToUnits);
        m_IDs.push_back(sprite->GetInstanceID());
        return *sprite;
    }

    void DestroyAll()
    {
        for (int32_t id : m_IDs)
            if (Object* sprite = GetObjectTable()->Find(id))
                DestroySingleObject(sprite);
        m_IDs.clear();
    }

private:
    std::vector<int32_t> m_IDs;
};
