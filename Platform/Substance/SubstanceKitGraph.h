#pragma once

// The kit's node graphs and their two binary forms: the assembly a data
// builder writes (one graph, UIDs of the package) and the linked data the
// linker writes (every graph of a batch, formatted outputs, constants).
// All integers little-endian; every count, index and length is checked
// before it is used.

#include "Platform/Substance/SubstanceKit.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace SubstanceKit
{
// Allocations of the kit go through the memory callbacks of the render
// context current on the calling thread while a kit call runs (none: the
// linker's own, through new). A failed callback throws std::bad_alloc,
// which the kit's entry points turn into kSubstanceKitOutOfMemory.
SubstanceContext* CurrentContext();
void* ContextAllocate(SubstanceContext* context, size_t size, size_t alignment);
void ContextFree(SubstanceContext* context, void* memory);

class ContextScope
{
public:
    explicit ContextScope(SubstanceContext* context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    SubstanceContext* m_Previous;
};

template <class T> struct KitAllocator
{
    typedef T value_type;
    typedef std::true_type propagate_on_container_move_assignment;
    typedef std::true_type propagate_on_container_copy_assignment;
    typedef std::true_type propagate_on_container_swap;

    SubstanceContext* context;

    KitAllocator() : context(CurrentContext()) {}
    template <class U> KitAllocator(const KitAllocator<U>& other) : context(other.context) {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        if (context != nullptr)
            return static_cast<T*>(ContextAllocate(context, n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t)
    {
        if (context != nullptr)
            ContextFree(context, p);
        else
            ::operator delete(p);
    }
    template <class U> bool operator==(const KitAllocator<U>& other) const { return context == other.context; }
    template <class U> bool operator!=(const KitAllocator<U>& other) const { return context != other.context; }
};

template <class T> using KitVector = std::vector<T, KitAllocator<T>>;
typedef std::basic_string<char, std::char_traits<char>, KitAllocator<char>> KitString;

constexpr uint32_t kAssemblyMagic = 0x41425343; // "CSBA"
constexpr uint32_t kLinkedMagic = 0x4C425343;   // "CSBL"
constexpr uint16_t kFormatVersion = 1;
constexpr size_t kLinkedHeaderSize = 16;
constexpr uint32_t kMaxNameLength = 255;

enum NodeKind : uint32_t
{
    kNodeConstant = 0,       // colour
    kNodeLinearGradient = 1, // colour at 0, colour at 1, (dx, dy, offset)
    kNodeRadialGradient = 2, // inner colour, outer colour, (cx, cy, radius)
    kNodeNoise = 3,          // (cells), seed
    kNodeChecker = 4,        // colour a, colour b, (cells)
    kNodeBlend = 5,          // node a, node b, mask node (red)
    kNodeLevels = 6,         // node, (in low, in high, out low, out high)
    kNodeHeightToNormal = 7, // height node (red), (strength)
    kNodeChannelPack = 8,    // red, green, blue, alpha: each a node's red
    kNodeKindCount = 9,
};

enum ParamTag : uint32_t
{
    kParamConstant = 0,
    kParamInput = 1, // assembly: an input UID; linked data: an input index
    kParamNode = 2,  // an earlier node's index (linked data: across graphs)
};

constexpr int kMaxParams = 4;

// 'V' a value (constant or input), 'N' a node.
const char* NodeParamSchema(uint32_t kind);

struct Param
{
    uint32_t tag = kParamConstant;
    uint32_t ref = 0;
    float value[4] = {0, 0, 0, 0};
};

struct Node
{
    uint32_t kind = kNodeConstant;
    Param params[kMaxParams];
};

struct InputDef
{
    uint32_t uid = 0;
    uint32_t type = kSubstanceKitFloat;
    bool constant = false;
    float value[4] = {0, 0, 0, 0};
    KitString name;
};

struct OutputDef
{
    uint32_t uid = 0;
    uint32_t node = 0;
};

// One prototype of a package: its own inputs, nodes and outputs. Node
// references stay inside the graph; UIDs are unique across the assembly.
struct AssemblyGraph
{
    KitString name;
    KitVector<InputDef> inputs;
    KitVector<Node> nodes;
    KitVector<OutputDef> outputs;
};

struct Assembly
{
    KitVector<AssemblyGraph> graphs;
};

// A channel of a linked output: a node's channel mapped to [low, high]
// when levels apply.
struct LinkedChannel
{
    uint32_t node = 0;
    uint32_t channel = 0;
    float low = 0.0f;
    float high = 1.0f;
};

struct LinkedOutput
{
    uint32_t uid = 0;
    uint32_t graph = 0;
    uint32_t pixelFormat = kSubstanceKitRGBA8;
    uint32_t mipmaps = 1;
    uint32_t applyLevels = 0;
    // Handed back with every image unchanged.
    uint32_t channelsOrder = 0;
    LinkedChannel channels[4];
};

struct LinkedGraph
{
    // Index of the graph's "$outputsize" input; -1: 8 x 8.
    int32_t sizeInput = -1;
    uint32_t firstNode = 0;
    uint32_t nodeCount = 0;
};

struct Linked
{
    KitVector<LinkedGraph> graphs;
    KitVector<InputDef> inputs;
    KitVector<Node> nodes;
    KitVector<LinkedOutput> outputs;
};

bool IsKnownInputType(uint32_t type);
bool IsIntegerInputType(uint32_t type);

// 0 or kSubstanceKitInvalidData.
uint32_t ParseAssembly(const uint8_t* bytes, size_t size, Assembly& out);
KitVector<uint8_t> WriteAssembly(const Assembly& assembly);
// size 0: the header's size is taken (the caller vouches for the bytes
// being at least a header long).
uint32_t ParseLinked(const uint8_t* bytes, size_t size, Linked& out);
KitVector<uint8_t> WriteLinked(const Linked& linked);

uint32_t Checksum(const uint8_t* bytes, size_t size);
} // namespace SubstanceKit
