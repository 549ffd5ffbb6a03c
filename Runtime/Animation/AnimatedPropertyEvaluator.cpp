/*
 * Binds float curves to fields of a script object by attribute path, then on Evaluate samples each
 * curve at one time and writes the values through the bindings.
 */
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// Entries are owned through raw pointers, so a copied evaluator would free them twice; the class
// forbids copying.
AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (Entry* entry : m_Entries)
        CORVA_DELETE(entry, kMemAnimation);
}

void AnimatedPropertyEvaluator::AddEntry(const ScriptFieldBinding& binding, const AnimationCurve& curve)
{
    Entry* entry = CORVA_NEW(Entry, kMemAnimation)();
    entry->binding = binding;
    entry->curve = curve;
    m_Entries.push_back(entry);
}

void AnimatedPropertyEvaluator::Evaluate(float time, void* objectData)
{
    for (Entry* entry : m_Entries)
    {
        const AnimationCurve& curve = entry->curve;
        // A single key is constant, so its value is read directly and the time is ignored.
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
        WriteScriptField(entry->binding, objectData, value);
    }
}

AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves* curves,
                                                           const System::Object* scriptObject)
{
    if (curves == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = CORVA_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
    for (const FloatCurve& curve : *curves)
    {
        ScriptFieldBinding binding;
        // A curve that does not bind adds no entry; if none bind, the result is an empty
        // evaluator, not null.
        if (BindScriptFieldPath(std::string_view(curve.attribute.c_str(), curve.attribute.size()), scriptObject,
                                binding))
            evaluator->AddEntry(binding, curve.curve);
    }
    return evaluator;
}

void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator)
{
    CORVA_DELETE(evaluator, kMemAnimation);
    evaluator = nullptr;
}
