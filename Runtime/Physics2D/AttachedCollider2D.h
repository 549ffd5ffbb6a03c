#pragma once

class Rigidbody2D;

// What a body asks of the colliders whose fixtures it carries. A collider
// stores a pointer to this interface as the user data of each of its
// fixtures, and the collider components implement it.
class IAttachedCollider2D
{
public:
    // Enabled, not used by an effector, and holding fixtures: the colliders
    // that a body refresh re-filters.
    virtual bool TakesPartInRefresh() const = 0;
    // Destroys the fixtures and builds them again on the body the collider
    // belongs to now; the search up the hierarchy passes over excluded.
    virtual void RecreateShapes(const Rigidbody2D* excluded) = 0;
    // Destroys the fixtures; with sendMessages the broken contacts report
    // their exit messages.
    virtual void DestroyShapes(bool sendMessages) = 0;
    // The collider's game object was activated under a body: the fixtures
    // move to the body they now belong to.
    virtual void OnAttachedBodyChanged() = 0;
    // Writes the material's friction and bounciness into the fixtures again.
    virtual void UpdateFixtureMaterial() = 0;
    // The collider's contact pairs start again (a body type change).
    virtual void MarkContactsRecreated() = 0;
    // Re-filters the fixtures and wakes their body (the layer changed).
    virtual void RefilterFixtures() = 0;
    // Wakes every body touching the collider.
    virtual void WakeTouchingBodies() = 0;

protected:
    ~IAttachedCollider2D() = default;
};
