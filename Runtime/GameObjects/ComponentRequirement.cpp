/*
 * Answers which classes a component class requires, which it conflicts with and whether it may
 * repeat on one game object. The first query makes FilledRules expand the rule pairs over the
 * registered class tree; later queries are plain lookups in the filled tables. The tables are
 * created at runtime initialisation and deleted at cleanup, and without them or the type registry
 * the answers are an empty set or false. Returned sets are references into the tables, so they
 * must not be kept past cleanup.
 */
#include "Runtime/GameObjects/ComponentRequirement.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <algorithm>
#include <map>

namespace
{
struct ConflictRule
{
    const TypeRecord* type;
    const TypeRecord* conflictsWith;
};

// A lookup starts from the class being added, so each conflict is listed in both directions:
// Rigidbody with Collider2D here needs Collider2D with Rigidbody further down. A pair entered once
// would depend on which component came first.
const ConflictRule kConflictRules[] = {
    {&TypeRecords::MeshFilter, &TypeRecords::SpriteRenderer},
    {&TypeRecords::MeshRenderer, &TypeRecords::SpriteRenderer},
    {&TypeRecords::SpriteRenderer, &TypeRecords::MeshFilter},
    {&TypeRecords::SpriteRenderer, &TypeRecords::MeshRenderer},
    {&TypeRecords::Rigidbody, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Rigidbody, &TypeRecords::Collider2D},
    {&TypeRecords::Rigidbody, &TypeRecords::Joint2D},
    {&TypeRecords::Collider, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Collider, &TypeRecords::Collider2D},
    {&TypeRecords::Collider, &TypeRecords::Joint2D},
    {&TypeRecords::Rigidbody2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Rigidbody2D, &TypeRecords::Collider},
    {&TypeRecords::Collider2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Collider2D, &TypeRecords::Collider},
    {&TypeRecords::Joint2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Joint2D, &TypeRecords::Collider},
};

// The order here is free, since FilledRules sorts its own copy. A class derived from one of these
// is not covered and needs its own entry.
const TypeRecord* const kAllowedMoreThanOnce[] = {
    &TypeRecords::MonoBehaviour,     &TypeRecords::AudioSource,     &TypeRecords::BoxCollider,
    &TypeRecords::SphereCollider,    &TypeRecords::CapsuleCollider, &TypeRecords::MeshCollider,
    &TypeRecords::CircleCollider2D,  &TypeRecords::BoxCollider2D,   &TypeRecords::EdgeCollider2D,
    &TypeRecords::PolygonCollider2D, &TypeRecords::SpringJoint2D,
};

typedef std::map<const TypeRecord*, ComponentClassSet, std::less<const TypeRecord*>,
                 stl_allocator<std::pair<const TypeRecord* const, ComponentClassSet>, kMemBaseObject>>
    RuleMap;

struct ComponentRules
{
    RuleMap required;
    RuleMap conflicting;
    dynamic_array<const TypeRecord*> allowedMoreThanOnce{kMemBaseObject};
    bool filled = false;
};

ComponentRules* s_Rules = nullptr;
// Gives Lookup something to return by reference when a class has no rules.
const ComponentClassSet s_NoClasses(kMemBaseObject);

bool IsRegistered(const TypeRecord* type)
{
    return type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned;
}

// The one ordering used for the sets, the sort and the binary search. Changing it in one place
// alone would break the searches.
bool ByRuntimeIndex(const TypeRecord* a, const TypeRecord* b)
{
    return a->runtimeTypeIndex < b->runtimeTypeIndex;
}

void AddToSet(ComponentClassSet& set, const TypeRecord* type)
{
    // Inserting at the lower bound keeps the set sorted and free of duplicates. With indices 3 and
    // 7 stored, 5 goes between them and a second 7 changes nothing.
    ComponentClassSet::iterator at = std::lower_bound(set.begin(), set.end(), type, &ByRuntimeIndex);
    if (at == set.end() || *at != type)
        set.insert(at, type);
}

// The rule for the class and for each class derived from it.
void Record(RuleMap& map, const TypeRecord* type, const TypeRecord* other)
{
    // An unregistered class has no runtime index to sort by, so a rule that names one on either
    // side is dropped.
    if (!IsRegistered(type) || !IsRegistered(other))
        return;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, derived, 0);
    for (const TypeRecord* each : derived)
    {
        RuleMap::iterator entry = map.find(each);
        if (entry == map.end())
            entry = map.emplace(each, ComponentClassSet(kMemBaseObject)).first;
        AddToSet(entry->second, other);
    }
}

// Null before initialisation, after cleanup or while there is no type registry. In the last case
// nothing is marked as filled, so a later query tries again.
ComponentRules* FilledRules()
{
    if (s_Rules == nullptr || GetTypeRegistryPtr() == nullptr)
        return nullptr;
    if (s_Rules->filled)
        return s_Rules;
    s_Rules->required.clear();
    s_Rules->conflicting.clear();
    s_Rules->allowedMoreThanOnce.clear();
    const ComponentRequirementPairs pairs = GetComponentRequirementPairs();
    for (size_t i = 0; i < pairs.count; ++i)
        Record(s_Rules->required, pairs.pairs[i].type, pairs.pairs[i].requiredType);
    for (const ConflictRule& rule : kConflictRules)
        Record(s_Rules->conflicting, rule.type, rule.conflictsWith);
    for (const TypeRecord* type : kAllowedMoreThanOnce)
        if (IsRegistered(type))
            s_Rules->allowedMoreThanOnce.push_back(type);
    // IsComponentAllowedMoreThanOnce runs a binary search over this array and needs this order.
    std::sort(s_Rules->allowedMoreThanOnce.begin(), s_Rules->allowedMoreThanOnce.end(), &ByRuntimeIndex);
    s_Rules->filled = true;
    return s_Rules;
}

// The member pointer selects the required or the conflicting table, so both queries share the same
// handling of null types and missing rules.
const ComponentClassSet& Lookup(RuleMap ComponentRules::*map, const TypeRecord* type)
{
    ComponentRules* rules = FilledRules();
    if (rules == nullptr || type == nullptr)
        return s_NoClasses;
    RuleMap::const_iterator entry = (rules->*map).find(type);
    return entry != (rules->*map).end() ? entry->second : s_NoClasses;
}

void CreateComponentRules(void*)
{
    s_Rules = CORVA_NEW(ComponentRules, kMemBaseObject)();
}

void DestroyComponentRules(void*)
{
    CORVA_DELETE(s_Rules, kMemBaseObject);
    s_Rules = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ComponentRulesRegistration(&CreateComponentRules, &DestroyComponentRules);
} // namespace

const ComponentClassSet& GetRequiredComponentClasses(const TypeRecord* type)
{
    return Lookup(&ComponentRules::required, type);
}

const ComponentClassSet& GetConflictingComponentClasses(const TypeRecord* type)
{
    return Lookup(&ComponentRules::conflicting, type);
}

bool IsComponentAllowedMoreThanOnce(const TypeRecord* type)
{
    // The exact class is its runtime type index.
    ComponentRules* rules = FilledRules();
    // The search compares indices alone, so an unregistered type has to be turned away before it.
    return rules != nullptr && type != nullptr && IsRegistered(type) &&
           std::binary_search(rules->allowedMoreThanOnce.begin(), rules->allowedMoreThanOnce.end(), type,
                              &ByRuntimeIndex);
}
