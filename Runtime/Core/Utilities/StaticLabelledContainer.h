#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <cstring>
#include <new>

// A process-wide container in static storage whose storage lives under a label.
// Mode 0 creates it at once; mode 1 at the runtime initialisation pass. The
// runtime cleanup pass destroys it in both modes.
template <class Container> class StaticLabelledContainer
{
public:
    enum Mode
    {
        kCreateNow = 0,
        kCreateAtRuntimeInitialize = 1,
    };

    StaticLabelledContainer(const char* name, const char* secondName, MemLabel label, size_t alignment, Mode mode)
        : m_Container(nullptr), m_Label(label), m_Alignment(alignment)
    {
        CopyName(m_Name, name);
        CopyName(m_SecondName, secondName);
        if (mode == kCreateNow)
            Create(this);
        RegisterRuntimeInitializeAndCleanup::Register(mode == kCreateAtRuntimeInitialize ? &Create : nullptr, &Destroy,
                                                      0, this);
    }

    // Null outside the lifetime that the mode gives.
    Container* Get() const { return m_Container; }
    const char* GetName() const { return m_Name; }

private:
    static void CopyName(char (&to)[32], const char* from)
    {
        size_t length = from != nullptr ? strnlen(from, sizeof(to) - 1) : 0;
        if (length != 0)
            std::memcpy(to, from, length);
        to[length] = '\0';
    }
    static void Create(void* userData)
    {
        StaticLabelledContainer* self = static_cast<StaticLabelledContainer*>(userData);
        if (self->m_Container != nullptr)
            return;
        void* storage = AllocateWithLabel(sizeof(Container), self->m_Alignment, self->m_Label, 0, "", 0);
        self->m_Container = new (storage) Container();
    }
    static void Destroy(void* userData)
    {
        StaticLabelledContainer* self = static_cast<StaticLabelledContainer*>(userData);
        if (self->m_Container == nullptr)
            return;
        self->m_Container->~Container();
        FreeWithLabel(self->m_Container, self->m_Label);
        self->m_Container = nullptr;
    }

    Container* m_Container;
    MemLabel m_Label;
    size_t m_Alignment;
    char m_Name[32];
    char m_SecondName[32];
};
