#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/ScriptFieldBinding.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

// Evaluates float curves straight into fields of a script object: each
// entry keeps the binding of one curve's attribute and its own copy of the
// curve. Owned by the script playable it animates; made and destroyed
// through the animation module (label "Animation").
class AnimatedPropertyEvaluator
{
public:
    struct Entry
    {
        ScriptFieldBinding binding;
        AnimationCurve curve;
    };

    AnimatedPropertyEvaluator() : m_Entries(kMemAnimation) {}
    AnimatedPropertyEvaluator(const AnimatedPropertyEvaluator&) = delete;
    AnimatedPropertyEvaluator& operator=(const AnimatedPropertyEvaluator&) = delete;
    virtual ~AnimatedPropertyEvaluator();

    // Every entry's value at the time (a one-key curve gives its key's value)
    // written into the object at objectData.
    virtual void Evaluate(float time, void* objectData);

    // Takes a copy of the curve under the binding.
    void AddEntry(const ScriptFieldBinding& binding, const AnimationCurve& curve);
    const dynamic_array<Entry*>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<Entry*> m_Entries;
};

// Null for a null list; otherwise one entry per curve whose attribute binds
// on the object, in list order (curves that do not bind are left out).
AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves* curves,
                                                           const System::Object* scriptObject);
// Destroys and frees the evaluator (nothing for null) and clears the pointer.
void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator);
