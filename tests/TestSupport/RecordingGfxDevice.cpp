/*
 * Stands in for a graphics device in tests by writing operations down as text, the name first and
 * the arguments after it. The gfxrecord overloads turn arguments into that text, and the filters
 * pick calls out again by their first word. Pure operations are answered from fields a test can
 * set or from the little state kept here, such as viewport, targets and buffer bytes; the others
 * are logged and then passed to the base class. Buffers, states and declarations made here belong
 * to the device, so their pointers must not outlive it. The template is instantiated for the plain
 * and the threadable base, and the threadable recorder adds two operations of its own.
 */
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Shaders/ShaderProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gfxrecord
{
// Without this overload a bool would promote to int and stand in the log as 1 or 0.
std::string Format(bool value)
{
    return value ? "true" : "false";
}

std::string Format(int value)
{
    return std::to_string(value);
}

std::string Format(unsigned int value)
{
    return std::to_string(value);
}

// long is a type of its own even where it is as wide as int. Without an exact overload the call
// would be ambiguous between the other numeric ones.
std::string Format(long value)
{
    return std::to_string(value);
}

std::string Format(unsigned long value)
{
    return std::to_string(value);
}

// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.1f gives "0.1" and
// 1234567.0f gives "1.23457e+06". Two floats that differ only beyond the sixth digit read the same
// in the log, so a test that needs the exact value has to look elsewhere.
std::string Format(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Null gets a fixed word because the text %p gives for it depends on the C library. Other
// addresses change from run to run, so expected text is best built by calling Format on the same
// pointer.
std::string Format(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// The quotes keep a null pointer apart from a string that spells null: the first gives the bare
// word, the second gives it in quotes. An empty string gives two quotes with nothing between them.
std::string Format(const char* text)
{
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}

// Just the number goes into the log, without a type prefix, so texture 7 and compute buffer 7 look
// alike; the call's name and the argument's position tell them apart.
std::string Format(TextureID texture)
{
    return std::to_string(texture.m_ID);
}

std::string Format(ComputeBufferID buffer)
{
    return std::to_string(buffer.m_ID);
}

// A rectangle at 0,0 of 640 by 480 gives "(0,0,640,480)". There is no space inside, so it stays
// one word of the log line.
std::string Format(const RectInt& rect)
{
    return "(" + Format(rect.x) + "," + Format(rect.y) + "," + Format(rect.width) + "," + Format(rect.height) + ")";
}

// The order is red, green, blue, alpha, each through the float overload: opaque red gives
// "(1,0,0,1)".
std::string Format(const ColorRGBAf& color)
{
    return "(" + Format(color.r) + "," + Format(color.g) + "," + Format(color.b) + "," + Format(color.a) + ")";
}

// Sixteen values in the order of the matrix's own index, on one line. An identity matrix gives
// "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]". The rounding of the float overload applies to each element.
std::string Format(const Matrix4x4f& matrix)
{
    std::string text = "[";
    for (int i = 0; i < 16; ++i)
        text += (i == 0 ? "" : ",") + Format(matrix[i]);
    return text + "]";
}

// The handle is shown by the object it wraps, so two handles to the same object give the same
// text.
std::string Format(const ComputeProgramHandle& program)
{
    return Format(program.object);
}

std::string Format(const ComputeConstantBufferHandle& buffer)
{
    return Format(buffer.object);
}

// The log carries no field names, so the order is what a test relies on: name ID, type, location,
// array size, columns, rows.
std::string Format(const ComputeUniformParam& uniform)
{
    return "(" + Format(uniform.nameID) + "," + Format(uniform.type) + "," + Format(uniform.location) + "," +
           Format(uniform.arraySize) + "," + Format(uniform.columns) + "," + Format(uniform.rows) + ")";
}

namespace
{
// "[(a,b,...)(...)]" from one text per entry.
template <class Entry> std::string List(int count, Entry entry)
{
    // A count of zero, or below, skips the loop and gives "[]". The entry function supplies the
    // commas within one entry; the parentheses come from here.
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += "(" + entry(i) + ")";
    return text + "]";
}
} // namespace

// The three arrays run in parallel: index i in each of them describes the same binding. The lambda
// may capture the argument by reference because List finishes with it before this function
// returns.
std::string Format(const ComputeTextureBindings& t)
{
    return List(t.count, [&](int i)
                { return Format(t.textureIDs[i]) + "," + Format(t.dimensions[i]) + "," + Format(t.bindPoints[i]); });
}

std::string Format(const ComputeSamplerBindings& s)
{
    return List(s.count, [&](int i) { return Format(s.samplers[i]); });
}

// One entry is bind point, size, handle, taken from parallel arrays. A buffer of 64 bytes at bind
// point 2 starts its entry with "(2,64,".
std::string Format(const ComputeConstantBufferBindings& c)
{
    return List(c.count, [&](int i)
                { return Format(c.bindPoints[i]) + "," + Format(c.sizes[i]) + "," + Format(c.handles[i].object); });
}

// The texture ID and the buffer ID are both printed whatever the kind is, so a reader of the log
// uses the second number to tell which of them matters.
std::string Format(const ComputeBufferBindings& b)
{
    return List(b.count,
                [&](int i)
                {
                    return Format(b.bindPoints[i]) + "," + Format(b.kinds[i]) + "," + Format(b.textureIDs[i]) + "," +
                           Format(b.mipLevels[i]) + "," + Format(b.buffers[i]);
                });
}
// All kShaderChannelCount channels are listed, used or not, so a channel's position in the text is
// its index. The casts select the int overload whatever the width of the fields.
std::string Format(const ChannelInfoArray& channels)
{
    return List(kShaderChannelCount,
                [&](int i)
                {
                    const ChannelInfo& c = channels[i];
                    return Format(int(c.stream)) + "," + Format(int(c.offset)) + "," + Format(int(c.format)) + "," +
                           Format(int(c.dimension));
                });
}
} // namespace gfxrecord

namespace
{
// Gives equal descriptions the same state object, so a test can compare states by pointer.
// Creating one description twice adds one entry and returns its address both times. The
// descriptions are matched by their bytes, padding included, so they have to be filled in the same
// way to count as equal.
template <class State, class Desc> State* FindOrAddState(std::vector<std::unique_ptr<State>>& states, const Desc& desc)
{
    for (const std::unique_ptr<State>& state : states)
        if (std::memcmp(&state->sourceState, &desc, sizeof(Desc)) == 0)
            return state.get();
    // The vector holds pointers to states and not the states themselves, so an address handed out
    // earlier stays valid when the vector grows.
    states.push_back(std::make_unique<State>());
    states.back()->sourceState = desc;
    return states.back().get();
}

// Compares whole names, so "SetStencil" doesn't match a call to SetStencilRef.
bool NameIsOneOf(const std::string& call, std::initializer_list<const char*> names)
{
    // From "SetViewport (0,0,4,4)" this takes "SetViewport". A call without arguments has no
    // space; find then gives npos and substr returns the whole text, so "Flush" works too.
    const std::string name = call.substr(0, call.find(' '));
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}
} // namespace

// A buffer of this device: its bytes live in memory the test can read.
template <class Base> struct RecordingGfxDeviceBase<Base>::RecordedBuffer : public GfxBuffer
{
    // The vector starts as desc.size zero bytes and is not resized afterwards, so pointers into it
    // from BeginBufferWrite hold until the buffer is deleted.
    explicit RecordedBuffer(const GfxBufferDescription& desc) : GfxBuffer(desc), bytes(desc.size) {}
    std::vector<uint8_t> bytes;
};

// A declaration of this device: the records it was made from.
template <class Base> struct RecordingGfxDeviceBase<Base>::RecordedDeclaration
{
    // A copy, so DeclarationChannels can answer after the caller's array is gone.
    ChannelInfoArray channels;
};

// Sets the device up as if it had started: two surfaces marked as back buffer and bound as the
// current targets. Target queries therefore have an answer before the first call that sets
// targets.
template <class Base> RecordingGfxDeviceBase<Base>::RecordingGfxDeviceBase()
{
    // The back buffer, as a device makes it when it starts: bound as the one colour target.
    RenderSurface* color = Base::AllocRenderSurface(true);
    // The calls name Base so that they bypass the recording overrides; the log doesn't open with
    // two allocations the test never made.
    RenderSurface* depth = Base::AllocRenderSurface(false);
    for (RenderSurface* surface : {color, depth})
    {
        // The size is read once, here. A later change of the screen size in the frame statistics
        // doesn't reach these surfaces.
        surface->width = this->GetFrameStats().GetScreenWidth();
        surface->height = this->GetFrameStats().GetScreenHeight();
        surface->dim = kTexDim2D;
        surface->backBuffer = 1;
    }
    // The base is told of the surfaces as well, since the back buffer getters below are answered
    // by it. The this-> is needed because a plain name is not looked up in a base that depends on
    // a template parameter.
    this->SetBackBufferSurfaces(color, depth);
    // Written straight into the member and not through SetRenderTargetsImpl, so the initial
    // binding leaves no log line.
    m_Targets.color[0] = color;
    m_Targets.depth = depth;
    m_Targets.colorCount = 1;
}

// Takes the device apart from the users down to what they use: first the dynamic VBO and the
// default streams, which may hold buffers, then whatever buffers are left, and the back buffer
// surfaces last.
template <class Base> RecordingGfxDeviceBase<Base>::~RecordingGfxDeviceBase()
{
    // Cleared before the rest, because the teardown goes through members that record.
    recording = false;
    this->ReleaseDynamicVBO();
    this->DeleteDefaultVertexStreams();
    // DeleteBuffer erases the entry from the map, which would invalidate a running iterator, so
    // the first entry is fetched anew each time until none is left.
    while (!m_Buffers.empty())
        DeleteBuffer(m_Buffers.begin()->second.get());
    Base::DeallocRenderSurface(Base::GetBackBufferColorSurface());
    Base::DeallocRenderSurface(Base::GetBackBufferDepthSurface());
    // The surfaces are gone by now; clearing the pointers keeps the base's destructor from meeting
    // them.
    this->SetBackBufferSurfaces(nullptr, nullptr);
}

// Returns copies of the matching lines, arguments included, in the order they were recorded. With
// "Clear", "Flush", "Clear" in the log, asking for {"Flush"} gives one line and asking for
// {"Clear"} gives two. No match gives an empty vector.
template <class Base>
std::vector<std::string> RecordingGfxDeviceBase<Base>::CallsNamed(std::initializer_list<const char*> names) const
{
    std::vector<std::string> result;
    for (const std::string& call : calls)
        if (NameIsOneOf(call, names))
            result.push_back(call);
    return result;
}

// The complement of CallsNamed: for the same names, each line of the log is in exactly one of the
// two results. It suits tests that want the whole sequence without the noise of a few queries.
template <class Base>
std::vector<std::string> RecordingGfxDeviceBase<Base>::CallsExcept(std::initializer_list<const char*> names) const
{
    std::vector<std::string> result;
    for (const std::string& call : calls)
        if (!NameIsOneOf(call, names))
            result.push_back(call);
    return result;
}

// Zero when the operation was not recorded. The matching lines are copied just to be counted,
// which is cheap enough for a test's log.
template <class Base> size_t RecordingGfxDeviceBase<Base>::CountOf(const char* name) const
{
    return CallsNamed({name}).size();
}

// The cast is unchecked, so the buffer has to be one that CreateVertexBuffer of a recording device
// with the same base returned, and not null. The result refers to the buffer's own memory: later
// writes show through it, and it ends with DeleteBuffer.
template <class Base> const std::vector<uint8_t>& RecordingGfxDeviceBase<Base>::BufferBytes(const GfxBuffer* buffer)
{
    return static_cast<const RecordedBuffer*>(buffer)->bytes;
}

// Undoes the cast made in GetVertexDeclaration. The pointer never referred to a real
// VertexDeclaration, so passing one from another kind of device reads unrelated memory.
template <class Base>
const ChannelInfoArray& RecordingGfxDeviceBase<Base>::DeclarationChannels(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const RecordedDeclaration*>(declaration)->channels;
}

// --- The pure operations: recorded and answered -------------------------------

template <class Base>
void RecordingGfxDeviceBase<Base>::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    // As in the other pure operations that return nothing, the log line is the whole effect; the
    // surfaces have no pixels that could change.
    Record("Clear", clearFlags, color, depth, stencil);
}

// The line names no fields of the description. A test that needs them reads sourceState on the
// returned state, where FindOrAddState keeps a copy.
template <class Base> DeviceBlendState* RecordingGfxDeviceBase<Base>::CreateBlendState(const GfxBlendStateDesc& desc)
{
    Record("CreateBlendState");
    return FindOrAddState(m_BlendStates, desc);
}

template <class Base> DeviceDepthState* RecordingGfxDeviceBase<Base>::CreateDepthState(const GfxDepthStateDesc& desc)
{
    // Recorded before the lookup, so asking twice for one description leaves two lines and still
    // yields a single state. The count of lines tells how often the caller asked, not how many
    // states exist.
    Record("CreateDepthState", int(desc.depthWrite), int(desc.depthFunc));
    return FindOrAddState(m_DepthStates, desc);
}

template <class Base>
DeviceStencilState* RecordingGfxDeviceBase<Base>::CreateStencilState(const GfxStencilStateDesc& desc)
{
    Record("CreateStencilState");
    return FindOrAddState(m_StencilStates, desc);
}

// Three fields go into the log line; the remaining ones, if a test needs them, are in the
// sourceState of the result.
template <class Base> DeviceRasterState* RecordingGfxDeviceBase<Base>::CreateRasterState(const GfxRasterStateDesc& desc)
{
    Record("CreateRasterState", desc.cullMode, desc.depthBias, desc.slopeScaledDepthBias);
    return FindOrAddState(m_RasterStates, desc);
}

// Equal descriptions share a pointer, so the address logged here can be compared with what
// CreateBlendState returned for the same description.
template <class Base> void RecordingGfxDeviceBase<Base>::SetBlendState(const DeviceBlendState* state)
{
    Record("SetBlendState", state);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRasterState(const DeviceRasterState* state)
{
    Record("SetRasterState", state);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetDepthState(const DeviceDepthState* state)
{
    Record("SetDepthState", state);
}

// The reference value is logged with the state. A change of the reference alone arrives through
// SetStencilRef, so a test following the value has to look for both names.
template <class Base>
void RecordingGfxDeviceBase<Base>::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Record("SetStencilState", state, stencilRef);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetSRGBWrite(bool enable)
{
    Record("SetSRGBWrite", enable);
    // Kept so that GetSRGBWrite answers with the last value set; the base is not involved in
    // either direction.
    m_SRGBWrite = enable;
}

template <class Base> bool RecordingGfxDeviceBase<Base>::GetSRGBWrite()
{
    Record("GetSRGBWrite");
    return m_SRGBWrite;
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetUserBackfaceMode(bool enable)
{
    Record("SetUserBackfaceMode", enable);
    // The value is stored in the base instead of a member here, so the base's own readers see it
    // too. SetForceCullMode works the same way.
    this->StoreUserBackfaceMode(enable);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetForceCullMode(int cullMode)
{
    Record("SetForceCullMode", cullMode);
    this->StoreForceCullMode(cullMode);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetWireframe(bool wire)
{
    Record("SetWireframe", wire);
    m_Wireframe = wire;
}

// Recording happens in const queries too, so asking a question makes the log longer. A test that
// checks an exact sequence can drop such lines with CallsExcept.
template <class Base> bool RecordingGfxDeviceBase<Base>::GetWireframe() const
{
    Record("GetWireframe");
    return m_Wireframe;
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetInvertWinding(bool invert)
{
    // No value is kept for this one; the log is the only place where a test can find it.
    Record("SetInvertWinding", invert);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetViewport(const RectInt& rect)
{
    Record("SetViewport", rect);
    // Nothing clips the rectangle to the current target: GetViewport returns exactly what was
    // passed, even when it is empty or larger than the surface.
    m_Viewport = rect;
}

template <class Base> RectInt RecordingGfxDeviceBase<Base>::GetViewport() const
{
    Record("GetViewport");
    return m_Viewport;
}

// Setting a rectangle also turns the scissor test on; there is no separate call for that here.
template <class Base> void RecordingGfxDeviceBase<Base>::SetScissorRect(const RectInt& rect)
{
    Record("SetScissorRect", rect);
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

template <class Base> void RecordingGfxDeviceBase<Base>::DisableScissor()
{
    Record("DisableScissor");
    // The rectangle itself is kept. After SetScissorRect and DisableScissor, IsScissorEnabled
    // answers false while GetScissorRect still returns the old rectangle.
    m_ScissorEnabled = false;
}

template <class Base> bool RecordingGfxDeviceBase<Base>::IsScissorEnabled() const
{
    Record("IsScissorEnabled");
    return m_ScissorEnabled;
}

template <class Base> RectInt RecordingGfxDeviceBase<Base>::GetScissorRect() const
{
    Record("GetScissorRect");
    return m_Scissor;
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetTextures(int stage, int count, const GfxTextureBinding* bindings)
{
    // Assembled by hand because the number of bindings varies. Each pass appends one binding
    // through a Call with an empty name; with a count of zero the line ends after the stage and
    // the count. The array has to hold at least count entries.
    std::string call = gfxrecord::Call("SetTextures", stage, count);
    for (int i = 0; i < count; ++i)
        call += gfxrecord::Call("", bindings[i].textureUnit, bindings[i].samplerBinding, bindings[i].textureID);
    RecordCall(std::move(call));
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    Record("SetTextureParams", texture, settings.dimension, settings.filterMode, settings.wrapU, settings.wrapV,
           settings.wrapW, settings.anisoLevel, settings.mipBias, settings.hasMipMaps, settings.colorSpace,
           settings.shadowCompareMode);
}

// The base body is not run here, unlike in SetShaderPropertiesShared.
template <class Base>
void RecordingGfxDeviceBase<Base>::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    Record("SetShaderPropertiesCopied", properties);
    // Optional hook of the test. It receives the sheet itself while the call is still running,
    // which lets a test look at values that the caller may change or free afterwards.
    if (propertiesCopied)
        propertiesCopied(properties);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                                                        const GpuProgramParameters* const parameters[kShaderStageCount],
                                                        const ShaderPropertySheet* properties,
                                                        const ShaderPassContext* context)
{
    // One line covers all the stages: program and parameters for stage 0, then for stage 1 and so
    // on, and the property sheet and pass context at the end. Stages without a program appear as
    // well, so positions stay fixed.
    std::string call("SetShadersMainThread");
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        call += gfxrecord::Call("", programs[stage], parameters[stage]);
    call += gfxrecord::Call("", properties, context);
    RecordCall(std::move(call));
    // With the plain GfxDevice as base this branch is discarded at compile time and the log line
    // is all that happens. With the threadable base the real body runs after the line is written.
    if constexpr (std::is_base_of_v<GfxThreadableDevice, Base>)
        Base::SetShadersMainThread(programs, parameters, properties, context);
}

template <class Base> bool RecordingGfxDeviceBase<Base>::IsShaderActive(int stage) const
{
    Record("IsShaderActive", stage);
    // The range is tested before the array is read, so a stage of -1 or kShaderStageCount answers
    // false instead of reading outside shaderActive.
    return stage >= 0 && stage < kShaderStageCount && shaderActive[stage];
}

// Takes over the sub-program and destroys it, so the caller must not use the pointer again. It has
// to come from the matching allocation with the kMemShader label. Null is logged and otherwise
// ignored.
template <class Base> void RecordingGfxDeviceBase<Base>::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    Record("DestroySubProgram", subProgram);
    if (subProgram != nullptr)
        CORVA_DELETE(subProgram, kMemShader);
}

// Makes a buffer whose contents are ordinary memory, and keeps ownership in m_Buffers until
// DeleteBuffer or the device's end.
template <class Base>
GfxBuffer* RecordingGfxDeviceBase<Base>::CreateVertexBuffer(const GfxBufferDescription& desc, const void* initialData,
                                                            uint32_t flags)
{
    // Whether there was initial data is logged as true or false and not as an address, so the line
    // is the same in each run.
    Record("CreateVertexBuffer", static_cast<unsigned long>(desc.size), desc.target, desc.usage, initialData != nullptr,
           flags);
    // Lets a test play a device out of memory: the attempt is in the log, but nothing is allocated
    // and the caller gets null.
    if (!buffersCreate)
        return nullptr;
    std::unique_ptr<RecordedBuffer> owned = std::make_unique<RecordedBuffer>(desc);
    // The raw pointer is taken before the move, which leaves owned empty. It serves as key of the
    // map and as the result.
    RecordedBuffer* buffer = owned.get();
    m_Buffers.emplace(buffer, std::move(owned));
    // Copies as many bytes as the description states, so initialData has to be at least that long.
    // Without data the buffer stays zeroed. The test for empty avoids handing memcpy the null
    // pointer an empty vector may give.
    if (initialData != nullptr && !buffer->bytes.empty())
        std::memcpy(buffer->bytes.data(), initialData, buffer->bytes.size());
    // Enters the buffer in the base's list; DeleteBuffer takes it out again with UnlinkBuffer.
    this->LinkBuffer(buffer);
    return buffer;
}

// Replaces the full contents, there is no partial form: data has to cover the size the buffer was
// created with. Null data, a null buffer or an empty buffer leave a log line and change nothing.
template <class Base>
void RecordingGfxDeviceBase<Base>::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Record("UpdateBuffer", buffer, data != nullptr, flags);
    RecordedBuffer* recorded = static_cast<RecordedBuffer*>(buffer);
    if (recorded != nullptr && data != nullptr && !recorded->bytes.empty())
        std::memcpy(recorded->bytes.data(), data, recorded->bytes.size());
}

template <class Base>
void* RecordingGfxDeviceBase<Base>::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    RecordedBuffer* recorded = static_cast<RecordedBuffer*>(buffer);
    // Testing the offset first keeps the subtraction from wrapping below zero. With 1024 bytes,
    // offset 1000 and size 24 fit and give a pointer to byte 1000; size 25 exceeds the 24 that
    // remain and gives null, and offset 1025 is refused before the subtraction is made.
    void* memory = recorded == nullptr || offset > recorded->bytes.size() || size > recorded->bytes.size() - offset
                       ? nullptr
                       : recorded->bytes.data() + offset;
    // Last, so that nothing is kept across the recording.
    Record("BeginBufferWrite", buffer, static_cast<unsigned long>(offset), static_cast<unsigned long>(size));
    return memory;
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    // There is nothing to copy: BeginBufferWrite handed out the buffer's own memory, so the data
    // is in place already. The byte count goes into the log only.
    Record("EndBufferWrite", buffer, static_cast<unsigned long>(bytesWritten));
}

// Ends the buffer's life. Pointers from BeginBufferWrite and references from BufferBytes end with
// it, while entries in draws keep the old address.
template <class Base> void RecordingGfxDeviceBase<Base>::DeleteBuffer(GfxBuffer* buffer)
{
    Record("DeleteBuffer", buffer);
    // Deleting null is allowed, as with delete, and still shows up in the log.
    if (buffer == nullptr)
        return;
    // Unlinking comes first, because erasing the map entry destroys the object that the list
    // refers to.
    this->UnlinkBuffer(buffer);
    m_Buffers.erase(buffer);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    Record("ResolveColorSurface", source, destination);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DiscardContents(RenderSurface*& surface)
{
    Record("DiscardContents", surface);
    // The mark is set on the surface itself; the caller's pointer is passed by reference but not
    // changed.
    if (surface != nullptr)
        surface->loadAction = 2;
}

// Answers from the targets last set, or from the constructor's back buffer. An index outside 0 to
// kMaxSupportedRenderTargets - 1 gives null; an index past the current target count gives whatever
// the setup held in that slot.
template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::GetActiveRenderColorSurface(int index) const
{
    Record("GetActiveRenderColorSurface", index);
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_Targets.color[index] : nullptr;
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::GetActiveRenderDepthSurface() const
{
    Record("GetActiveRenderDepthSurface");
    return m_Targets.depth;
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetActiveRenderTargetCount() const
{
    Record("GetActiveRenderTargetCount");
    // 1 after construction, then whatever the last setup stated; the slots are not counted.
    return m_Targets.colorCount;
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetRenderSurfaceSize(bool color) const
{
    // Answered from two fields of the test, without a line in the log.
    return color ? colorSurfaceSize : depthSurfaceSize;
}

template <class Base> bool RecordingGfxDeviceBase<Base>::CreateColorSurfaceImpl(RenderSurface* surface, int colorFormat)
{
    Record("CreateColorSurfaceImpl", surface, colorFormat);
    // Setting the field to false lets a test take the caller through its failure path. The surface
    // is not touched here in either case.
    return colorSurfaceCreates;
}

template <class Base> bool RecordingGfxDeviceBase<Base>::CreateDepthSurfaceImpl(RenderSurface* surface, int depthFormat)
{
    Record("CreateDepthSurfaceImpl", surface, depthFormat);
    return depthSurfaceCreates;
}

template <class Base> void RecordingGfxDeviceBase<Base>::DestroyRenderSurfaceImpl(RenderSurface* surface)
{
    Record("DestroyRenderSurfaceImpl", surface);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                                   int dataSize, int width, int height, int format, int mipCount,
                                                   uint32_t uploadFlags, int extraValue)
{
    // No copy of the pixels is kept, so a test can check what was asked for, but not the contents
    // after the call has returned. The same holds for the other uploads below.
    Record("UploadTexture2D", texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
           extraValue);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize,
                                                          int mipLevel, int x, int y, int width, int height, int format)
{
    Record("UploadTextureSubData2D", texture, data, dataSize, mipLevel, x, y, width, height, format);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize,
                                                     int faceDataSize, int size, int format, int mipCount,
                                                     uint32_t uploadFlags)
{
    Record("UploadTextureCube", texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                                   int height, int depth, int format, int mipCount,
                                                   uint32_t uploadFlags)
{
    Record("UploadTexture3D", texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DeleteTexture(TextureID texture)
{
    // Leaves the ID itself alone; giving an ID back is the job of FreeTextureID, which goes to the
    // base.
    Record("DeleteTexture", texture);
}

template <class Base> bool RecordingGfxDeviceBase<Base>::IsThreadable() const
{
    Record("IsThreadable");
    // The answer is the test's field and doesn't depend on which base the recorder was built with.
    return threadable;
}

template <class Base> void RecordingGfxDeviceBase<Base>::BeginFrame()
{
    Record("BeginFrame");
    // The base keeps the flag, and EndFrame clears it again. Without this pair, code that asks the
    // base whether it is inside a frame would get the wrong answer during a recorded one.
    this->SetInsideFrame(true);
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndFrame()
{
    Record("EndFrame");
    this->SetInsideFrame(false);
}

template <class Base> void RecordingGfxDeviceBase<Base>::PresentFrame()
{
    Record("PresentFrame");
}

template <class Base> bool RecordingGfxDeviceBase<Base>::IsValidState()
{
    Record("IsValidState");
    // A test clears the field to play a lost device; a successful HandleInvalidState sets it
    // again.
    return validState;
}

template <class Base> void RecordingGfxDeviceBase<Base>::FinishRendering()
{
    Record("FinishRendering");
}

// Reports the result the test chose and doesn't write to rgba, so the caller's memory keeps what
// it held before, even when the answer is true.
template <class Base>
bool RecordingGfxDeviceBase<Base>::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba)
{
    Record("CaptureScreenshot", left, bottom, width, height, rgba);
    return screenshotResult;
}

template <class Base>
bool RecordingGfxDeviceBase<Base>::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                                 int destX, int destY)
{
    Record("ReadbackImage", &image, left, bottom, width, height, destX, destY);
    // The image is likewise left unwritten, whatever the result says.
    return readbackResult;
}

template <class Base>
void RecordingGfxDeviceBase<Base>::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y,
                                                         int width, int height)
{
    Record("GrabIntoRenderTexture", color, depth, x, y, width, height);
}

template <class Base> void RecordingGfxDeviceBase<Base>::BeforeDrawCall()
{
    Record("BeforeDrawCall");
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReloadResources()
{
    Record("ReloadResources");
}

template <class Base> DynamicVBO* RecordingGfxDeviceBase<Base>::CreateDynamicVBO()
{
    // The VBO gets a reference to this device, so it must be released before the device ends; the
    // destructor does that.
    Record("CreateDynamicVBO");
    // Mode 2 with small buffers, so that a test sees them grow.
    return CORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 1024, 1024);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    // Only the first colour target is named in the line, even when colorCount is higher. The
    // others can be had from GetActiveRenderColorSurface, since the whole setup is stored.
    Record("SetRenderTargetsImpl", setup.colorCount, setup.color[0], setup.depth, setup.mipLevel, setup.cubemapFace,
           setup.depthSlice);
    m_Targets = setup;
}

// --- The operations with a base body: recorded, then the base runs ---------------
// Geometry jobs, dynamic batching, the dynamic VBO's frame end, immediate mode
// and GPU-program creation have no base body yet (the base says so once): the
// device only records them and answers their neutral value.

template <class Base> bool RecordingGfxDeviceBase<Base>::HandleInvalidState()
{
    Record("HandleInvalidState");
    // With recovers false the device stays invalid and the base isn't called, so a test can hold
    // the caller in its waiting state for as many tries as it likes.
    if (!recovers)
        return false;
    // Set before the base body runs, so an IsValidState asked from within the recovery already
    // answers true.
    validState = true;
    return Base::HandleInvalidState();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    Record("SetRandomWriteTargetTexture", index, texture);
    // One flag stands for all random write targets, textures and buffers alike, whatever their
    // index. Setting two targets and clearing once therefore ends with none active.
    m_RandomWriteTarget = true;
    Base::SetRandomWriteTargetTexture(index, texture);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    Record("SetRandomWriteTargetBuffer", index, buffer);
    m_RandomWriteTarget = true;
    Base::SetRandomWriteTargetBuffer(index, buffer);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ClearRandomWriteTargets()
{
    Record("ClearRandomWriteTargets");
    m_RandomWriteTarget = false;
    Base::ClearRandomWriteTargets();
}

template <class Base> bool RecordingGfxDeviceBase<Base>::HasActiveRandomWriteTarget() const
{
    Record("HasActiveRandomWriteTarget");
    // Answered from the flag kept here; the base is not asked.
    return m_RandomWriteTarget;
}

// The code is not compiled and the base is not called. Each call returns the same handle, the one
// the test put into computeProgram, so two programs can't be told apart by their handles unless
// the test changes the field in between.
template <class Base>
ComputeProgramHandle RecordingGfxDeviceBase<Base>::CreateComputeProgram(const uint8_t* code, size_t size)
{
    Record("CreateComputeProgram", code, static_cast<unsigned long>(size));
    return computeProgram;
}

template <class Base> void RecordingGfxDeviceBase<Base>::InvalidateState()
{
    // The line is written before the base body runs, as in the other forwarding methods. If the
    // body calls further recorded operations, their lines follow this one and the log reads from
    // the outer call to the inner ones.
    Record("InvalidateState");
    Base::InvalidateState();
}

template <class Base> void RecordingGfxDeviceBase<Base>::BeforePluginRender()
{
    Record("BeforePluginRender");
    // Naming Base makes the call non-virtual. A plain call would end up in this override again and
    // never return.
    Base::BeforePluginRender();
}

template <class Base> void RecordingGfxDeviceBase<Base>::AfterPluginRender()
{
    Record("AfterPluginRender");
    Base::AfterPluginRender();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetContextLevel() const
{
    // The log holds the question but not the answer. This goes for the other forwarded queries as
    // well; a test that needs the answer takes the return value.
    Record("GetContextLevel");
    return Base::GetContextLevel();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetActiveTier(int tier)
{
    Record("SetActiveTier", tier);
    Base::SetActiveTier(tier);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetMaxBufferedFrames(int count)
{
    Record("SetMaxBufferedFrames", count);
    Base::SetMaxBufferedFrames(count);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetInvertProjectionMatrix(bool enable)
{
    Record("SetInvertProjectionMatrix", enable);
    Base::SetInvertProjectionMatrix(enable);
}

template <class Base> void RecordingGfxDeviceBase<Base>::BlendBarrier()
{
    Record("BlendBarrier");
    Base::BlendBarrier();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetRenderJobCount(int itemCount) const
{
    Record("GetRenderJobCount", itemCount);
    // A positive field fixes the number of jobs: with 3 the answer is 3 for ten items as well as
    // for a thousand. Zero or a negative value leaves the decision to the base.
    return renderJobCount > 0 ? renderJobCount : Base::GetRenderJobCount(itemCount);
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetMinItemsPerRenderJob() const
{
    Record("GetMinItemsPerRenderJob");
    return Base::GetMinItemsPerRenderJob();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRecordedStateValue(int value)
{
    Record("SetRecordedStateValue", value);
    Base::SetRecordedStateValue(value);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    // The whole matrix is in the line as sixteen numbers, so a test can compare it with the text
    // Format gives for the matrix it expects.
    Record("SetWorldMatrixAndType", matrix, transformType);
    Base::SetWorldMatrixAndType(matrix, transformType);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Record("SetWorldMatrix", matrix);
    Base::SetWorldMatrix(matrix);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetViewMatrix(const Matrix4x4f& matrix)
{
    Record("SetViewMatrix", matrix);
    Base::SetViewMatrix(matrix);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Record("SetProjectionMatrix", matrix);
    Base::SetProjectionMatrix(matrix);
}

template <class Base> void RecordingGfxDeviceBase<Base>::UpdateViewProjectionMatrix()
{
    Record("UpdateViewProjectionMatrix");
    // The matrices live in the base, not in the recorder, so this and the setters above have to
    // reach it or the getters below would return stale values.
    Base::UpdateViewProjectionMatrix();
}

template <class Base> const Matrix4x4f& RecordingGfxDeviceBase<Base>::GetWorldViewMatrix()
{
    Record("GetWorldViewMatrix");
    // A reference to the base's matrix is passed on, not a copy, so its value may change with a
    // later matrix call. A test that wants to compare before and after has to copy it.
    return Base::GetWorldViewMatrix();
}

template <class Base> const Matrix4x4f& RecordingGfxDeviceBase<Base>::GetWorldMatrix() const
{
    Record("GetWorldMatrix");
    return Base::GetWorldMatrix();
}

template <class Base> const Matrix4x4f& RecordingGfxDeviceBase<Base>::GetViewMatrix() const
{
    Record("GetViewMatrix");
    return Base::GetViewMatrix();
}

template <class Base> const Matrix4x4f& RecordingGfxDeviceBase<Base>::GetProjectionMatrix() const
{
    Record("GetProjectionMatrix");
    return Base::GetProjectionMatrix();
}

template <class Base> const Matrix4x4f& RecordingGfxDeviceBase<Base>::GetDeviceProjectionMatrix() const
{
    Record("GetDeviceProjectionMatrix");
    return Base::GetDeviceProjectionMatrix();
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool openGLConventions,
                                                                   bool invertY) const
{
    // The matrix is both input and output. It is logged before the base changes it, so the line
    // shows what went in; the converted matrix is in the caller's variable afterwards.
    Record("CalculateDeviceProjectionMatrix", matrix, openGLConventions, invertY);
    Base::CalculateDeviceProjectionMatrix(matrix, openGLConventions, invertY);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetStagePointerTable(int stage, int count, void* const* pointers)
{
    Record("SetStagePointerTable", stage, count, pointers);
    Base::SetStagePointerTable(stage, count, pointers);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    // Here the base body runs and the propertiesCopied hook is not called, the reverse of
    // SetShaderPropertiesCopied.
    Record("SetShaderPropertiesShared", properties);
    Base::SetShaderPropertiesShared(properties);
}

template <class Base>
GpuProgram* RecordingGfxDeviceBase<Base>::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                                           GpuProgramCreationRecord& output)
{
    // At this point output is still as the caller passed it; the base gets it after the line is
    // written.
    Record("CreateGpuProgram", programType, source, output);
    return Base::CreateGpuProgram(programType, source, output);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetStencilRef(int stencilRef)
{
    Record("SetStencilRef", stencilRef);
    Base::SetStencilRef(stencilRef);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DestroyGpuProgram(GpuProgram* program)
{
    // The program is named in the log while it still exists, before the base can destroy it.
    Record("DestroyGpuProgram", program);
    Base::DestroyGpuProgram(program);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetConstantBufferData(int id, size_t size, const void* data)
{
    Record("SetConstantBufferData", id, size, data);
    Base::SetConstantBufferData(id, size, data);
}

template <class Base>
VertexDeclaration* RecordingGfxDeviceBase<Base>::GetVertexDeclaration(const ChannelInfoArray& channels)
{
    Record("GetVertexDeclaration", channels);
    // There is no lookup of equal channels, unlike for the states: each call makes a new
    // declaration, and two calls with the same channels return different pointers. Tests compare
    // declarations through DeclarationChannels instead.
    m_Declarations.push_back(std::make_unique<RecordedDeclaration>(RecordedDeclaration{channels}));
    // VertexDeclaration serves as an opaque type. The pointer may be passed around and given back
    // to DeclarationChannels, but not dereferenced as what its type says.
    return reinterpret_cast<VertexDeclaration*>(m_Declarations.back().get());
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                               const DrawBuffersRange* ranges, int rangeCount,
                                               VertexDeclaration* declaration, uint32_t channelMask)
{
    // Copying the arrays of each draw costs time and memory, so it is skipped while recording is
    // off. The base body runs in both cases, and the attribute tells the compiler to favour the
    // path without recording.
    if (recording) [[unlikely]]
        RecordDraw(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    Base::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::RecordDraw(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                                              const DrawBuffersRange* ranges, int rangeCount,
                                              VertexDeclaration* declaration, uint32_t channelMask)
{
    // A draw is kept twice: as a line in the common log, where its place among the other calls
    // shows, and as a RecordedDraw with the actual values.
    Record("DrawBuffers", indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    // The streams and ranges are copied because the arrays belong to the caller and may be gone
    // when the test looks. Two streams give a vector of two, and a count of zero gives an empty
    // one. The index buffer and the declaration are kept as pointers only, so a test has to read
    // the buffer's bytes before it is deleted.
    draws.push_back(RecordedDraw{indexBuffer, std::vector<GfxVertexStream>(streams, streams + streamCount),
                                 std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration, channelMask});
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawBuffersIndirect(GfxBuffer* indexBuffer, const GfxVertexStream* streams,
                                                       int streamCount, VertexDeclaration* declaration,
                                                       GfxPrimitiveType topology, ComputeBufferID argumentsBuffer,
                                                       uint32_t argumentsOffset, uint32_t channelMask)
{
    // Indirect draws go into the log alone. The draws vector is filled by DrawBuffers only, so a
    // test that counts every draw has to count the names as well.
    Record("DrawBuffersIndirect", indexBuffer, streams, streamCount, declaration, topology, argumentsBuffer,
           argumentsOffset, channelMask);
    Base::DrawBuffersIndirect(indexBuffer, streams, streamCount, declaration, topology, argumentsBuffer,
                              argumentsOffset, channelMask);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* items,
                                                        int count)
{
    Record("ScheduleGeometryJobs", function, items, count);
    Base::ScheduleGeometryJobs(function, items, count);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ScheduleDynamicGeometryJobs(JobForEachFunc fillFunction, JobFunc combineFunction,
                                                               void (*endFunction)(const JobWaitHandle& fence),
                                                               DynamicGeometryJobItem* items, int count,
                                                               GfxPrimitiveType topology,
                                                               DynamicVBOChunkHandle* chunkOut)
{
    // chunkOut is logged as it was passed in; what the base may store through it is not part of
    // the line.
    Record("ScheduleDynamicGeometryJobs", fillFunction, combineFunction, endFunction, items, count, topology, chunkOut);
    Base::ScheduleDynamicGeometryJobs(fillFunction, combineFunction, endFunction, items, count, topology, chunkOut);
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndGeometryJob(GeometryJobHandle handle)
{
    Record("EndGeometryJob", handle);
    Base::EndGeometryJob(handle);
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndAllGeometryJobs()
{
    Record("EndAllGeometryJobs");
    Base::EndAllGeometryJobs();
}

template <class Base> void RecordingGfxDeviceBase<Base>::WaitForPendingJobFences()
{
    Record("WaitForPendingJobFences");
    Base::WaitForPendingJobFences();
}

template <class Base>
bool RecordingGfxDeviceBase<Base>::BeginDynamicBatch(uint32_t drawChannels, uint32_t transformChannels, uint32_t stride,
                                                     VertexDeclaration* declaration, size_t maxVertices,
                                                     size_t maxIndices, GfxPrimitiveType topology)
{
    Record("BeginDynamicBatch", drawChannels, transformChannels, stride, declaration, maxVertices, maxIndices,
           topology);
    // The base decides whether a batch may begin, and its answer is passed on unchanged, so a
    // caller that tests it takes the same path as it would without the recorder.
    return Base::BeginDynamicBatch(drawChannels, transformChannels, stride, declaration, maxVertices, maxIndices,
                                   topology);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices,
                                                    uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                                    uint32_t indexCount, uint32_t valueA, uint32_t valueB)
{
    Record("DynamicBatchMesh", matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA, valueB);
    Base::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, valueA, valueB);
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndDynamicBatch(int transformType)
{
    Record("EndDynamicBatch", transformType);
    Base::EndDynamicBatch(transformType);
}

template <class Base> void RecordingGfxDeviceBase<Base>::AddBatchingStats()
{
    Record("AddBatchingStats");
    Base::AddBatchingStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReleaseSharedMeshData(SharedMeshData* block)
{
    // Written first because the base may drop the last reference: after its body the block can be
    // gone. The three releases below keep the same order for the same reason.
    Record("ReleaseSharedMeshData", block);
    Base::ReleaseSharedMeshData(block);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReleaseSharedTextureData(SharedTextureData* data)
{
    Record("ReleaseSharedTextureData", data);
    Base::ReleaseSharedTextureData(data);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReleaseSharedBlock(SharedDataBlock* block)
{
    Record("ReleaseSharedBlock", block);
    Base::ReleaseSharedBlock(block);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReleaseSharedObject(SharedGfxObject* object)
{
    Record("ReleaseSharedObject", object);
    Base::ReleaseSharedObject(object);
}

template <class Base> GPUSkinPoseBuffer* RecordingGfxDeviceBase<Base>::CreateGPUSkinPoseBuffer()
{
    Record("CreateGPUSkinPoseBuffer");
    // The new object comes from the base and goes back to it through DeleteGPUSkinPoseBuffer; the
    // recorder keeps no hold on it.
    return Base::CreateGPUSkinPoseBuffer();
}

template <class Base> void RecordingGfxDeviceBase<Base>::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer)
{
    Record("DeleteGPUSkinPoseBuffer", poseBuffer);
    Base::DeleteGPUSkinPoseBuffer(poseBuffer);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UpdateGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer,
                                                           const GPUSkinBoneMatrices& bones)
{
    Record("UpdateGPUSkinPoseBuffer", poseBuffer, bones);
    Base::UpdateGPUSkinPoseBuffer(poseBuffer, bones);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SkinOnGPU(const GfxVertexStream& sourceStream, GfxBuffer* sourceBuffer,
                                             GPUSkinPoseBuffer* poseBuffer, GfxBuffer* destinationBuffer,
                                             uint32_t valueA, uint32_t valueB, uint32_t valueC, bool flag)
{
    Record("SkinOnGPU", sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA, valueB, valueC, flag);
    Base::SkinOnGPU(sourceStream, sourceBuffer, poseBuffer, destinationBuffer, valueA, valueB, valueC, flag);
}

template <class Base>
RenderSurface* RecordingGfxDeviceBase<Base>::CreateRenderColorSurface(TextureID textureID, int width, int height,
                                                                      int samples, int depth, int dimension,
                                                                      int colorFormat, uint32_t createFlags)
{
    // Shows the request and not the surface that results from it. To follow a surface through the
    // log, a test uses the returned pointer and looks for its address in later lines.
    Record("CreateRenderColorSurface", textureID, width, height, samples, depth, dimension, colorFormat, createFlags);
    return Base::CreateRenderColorSurface(textureID, width, height, samples, depth, dimension, colorFormat,
                                          createFlags);
}

template <class Base>
RenderSurface* RecordingGfxDeviceBase<Base>::CreateRenderDepthSurface(TextureID textureID, int width, int height,
                                                                      int samples, int depth, int dimension,
                                                                      int depthFormat, uint32_t createFlags)
{
    Record("CreateRenderDepthSurface", textureID, width, height, samples, depth, dimension, depthFormat, createFlags);
    return Base::CreateRenderDepthSurface(textureID, width, height, samples, depth, dimension, depthFormat,
                                          createFlags);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DestroyRenderSurface(RenderSurface*& surface)
{
    // The base receives the pointer by reference and may change it, so it is logged first, while
    // it still holds the surface's address.
    Record("DestroyRenderSurface", surface);
    Base::DestroyRenderSurface(surface);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth)
{
    Record("ResolveDepthIntoTexture", color, depth);
    Base::ResolveDepthIntoTexture(color, depth);
}

template <class Base> void RecordingGfxDeviceBase<Base>::IgnoreNextUnresolveOnCurrentRenderTarget()
{
    Record("IgnoreNextUnresolveOnCurrentRenderTarget");
    Base::IgnoreNextUnresolveOnCurrentRenderTarget();
}

template <class Base> void RecordingGfxDeviceBase<Base>::IgnoreNextUnresolveOnRS(RenderSurface* surface)
{
    Record("IgnoreNextUnresolveOnRS", surface);
    Base::IgnoreNextUnresolveOnRS(surface);
}

template <class Base>
int RecordingGfxDeviceBase<Base>::GetActiveRenderSurfaces(RenderSurface** colors, RenderSurface** depth) const
{
    // Both arguments are places to write to. The line is finished before the base fills them, so
    // the surfaces found are in the caller's variables and not in the log.
    Record("GetActiveRenderSurfaces", colors, depth);
    return Base::GetActiveRenderSurfaces(colors, depth);
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetActiveRenderTargetWidth() const
{
    Record("GetActiveRenderTargetWidth");
    // This answer comes from the base, while the target count and the surfaces come from
    // m_Targets. Should the base ask for those through the virtual getters, their lines follow
    // this one.
    return Base::GetActiveRenderTargetWidth();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetActiveRenderTargetHeight() const
{
    Record("GetActiveRenderTargetHeight");
    return Base::GetActiveRenderTargetHeight();
}

template <class Base> bool RecordingGfxDeviceBase<Base>::IsActiveRenderTargetBackBuffer() const
{
    Record("IsActiveRenderTargetBackBuffer");
    return Base::IsActiveRenderTargetBackBuffer();
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::GetBackBufferColorSurface()
{
    Record("GetBackBufferColorSurface");
    // Code in the constructor and destructor that must not show in the log uses the Base versions
    // directly; a call through this override is always one that came from outside or from the
    // base.
    return Base::GetBackBufferColorSurface();
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::GetBackBufferDepthSurface()
{
    Record("GetBackBufferDepthSurface");
    return Base::GetBackBufferDepthSurface();
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    Record("SetBackBufferColorDepthSurface", color, depth);
    Base::SetBackBufferColorDepthSurface(color, depth);
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::AllocRenderSurface(bool color)
{
    Record("AllocRenderSurface", color);
    // The surface belongs to the caller until it is given to DeallocRenderSurface. The two back
    // buffer surfaces are made and freed by the device itself.
    return Base::AllocRenderSurface(color);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DeallocRenderSurface(RenderSurface* surface)
{
    Record("DeallocRenderSurface", surface);
    Base::DeallocRenderSurface(surface);
}

template <class Base> void RecordingGfxDeviceBase<Base>::MarkColorSurfaceReleased(RenderSurface* surface, int value)
{
    Record("MarkColorSurfaceReleased", surface, value);
    Base::MarkColorSurfaceReleased(surface, value);
}

template <class Base> void RecordingGfxDeviceBase<Base>::MarkDepthSurfaceReleased(RenderSurface* surface, int value)
{
    Record("MarkDepthSurfaceReleased", surface, value);
    Base::MarkDepthSurfaceReleased(surface, value);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ConfigureRenderSurfaceA(RenderSurface* surface, int a, int b, int c, float x)
{
    Record("ConfigureRenderSurfaceA", surface, a, b, c, x);
    Base::ConfigureRenderSurfaceA(surface, a, b, c, x);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ConfigureRenderSurfaceB(RenderSurface* surface, int a, int b, int c, int d, float x)
{
    Record("ConfigureRenderSurfaceB", surface, a, b, c, d, x);
    Base::ConfigureRenderSurfaceB(surface, a, b, c, d, x);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    // The destination comes first here, in the call and in the line; CopyTexture has the source
    // first.
    Record("CopyRenderSurfaceDesc", destination, source);
    Base::CopyRenderSurfaceDesc(destination, source);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::AliasRenderSurface(RenderSurface* surface, TextureID sourceTextureID)
{
    Record("AliasRenderSurface", surface, sourceTextureID);
    Base::AliasRenderSurface(surface, sourceTextureID);
}

template <class Base>
bool RecordingGfxDeviceBase<Base>::IsRenderTargetSizeSupported(int width, int height, int colorFormat,
                                                               int depthFormat) const
{
    Record("IsRenderTargetSizeSupported", width, height, colorFormat, depthFormat);
    return Base::IsRenderTargetSizeSupported(width, height, colorFormat, depthFormat);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRenderSurfaceUserFlags(RenderSurface* surface, int value)
{
    Record("SetRenderSurfaceUserFlags", surface, value);
    Base::SetRenderSurfaceUserFlags(surface, value);
}

template <class Base> TextureID RecordingGfxDeviceBase<Base>::CreateTextureID()
{
    // The new ID isn't in the line, since it exists only after the base has run. It appears in the
    // log when it is first used as an argument.
    Record("CreateTextureID");
    return Base::CreateTextureID();
}

template <class Base> void RecordingGfxDeviceBase<Base>::FreeTextureID(TextureID texture)
{
    // Gives back the number only. DeleteTexture is a separate operation, and a test that expects
    // both has to look for two lines.
    Record("FreeTextureID", texture);
    Base::FreeTextureID(texture);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                                                         TextureDimension dimension)
{
    // The native texture arrives as an integer, so it stands in the log as a decimal number, 255
    // for example, and not in the form of a pointer.
    Record("RegisterNativeTexture", texture, nativeTexture, dimension);
    Base::RegisterNativeTexture(texture, nativeTexture, dimension);
}

template <class Base> bool RecordingGfxDeviceBase<Base>::UnregisterNativeTexture(TextureID texture)
{
    Record("UnregisterNativeTexture", texture);
    return Base::UnregisterNativeTexture(texture);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize,
                                                        int width, int height, int elementCount, int format,
                                                        int mipCount, uint32_t uploadFlags)
{
    Record("UploadTexture2DArray", texture, data, elementSize, width, height, elementCount, format, mipCount,
           uploadFlags);
    Base::UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format, mipCount, uploadFlags);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize,
                                                          int width, int cubeCount, int format, int mipCount,
                                                          uint32_t uploadFlags)
{
    Record("UploadTextureCubeArray", texture, data, faceDataSize, width, cubeCount, format, mipCount, uploadFlags);
    Base::UploadTextureCubeArray(texture, data, faceDataSize, width, cubeCount, format, mipCount, uploadFlags);
}

template <class Base> void RecordingGfxDeviceBase<Base>::GenerateMips(RenderSurface* surface)
{
    Record("GenerateMips", surface);
    Base::GenerateMips(surface);
}

template <class Base> void RecordingGfxDeviceBase<Base>::CopyTexture(TextureID source, TextureID destination)
{
    // Source first, then destination, as in the two more detailed copies that follow.
    Record("CopyTexture", source, destination);
    Base::CopyTexture(source, destination);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CopyTextureElement(TextureID source, int sourceElement, int sourceMip,
                                                      int fourthValue, TextureID destination, int destinationElement,
                                                      int destinationMip, int eighthValue)
{
    // Eight values without names: the first four belong to the source, the last four to the
    // destination. A test that checks the text has to keep this order.
    Record("CopyTextureElement", source, sourceElement, sourceMip, fourthValue, destination, destinationElement,
           destinationMip, eighthValue);
    Base::CopyTextureElement(source, sourceElement, sourceMip, fourthValue, destination, destinationElement,
                             destinationMip, eighthValue);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip,
                                                     int fourthValue, int sourceX, int sourceY, int width, int height,
                                                     TextureID destination, int destinationElement, int destinationMip,
                                                     int destinationX, int destinationY, int fourteenthValue)
{
    // Fourteen values: four for the source, then its corner and the size, then the destination
    // with its own corner. Width and height occur once and apply to both sides.
    Record("CopyTextureRegion", source, sourceElement, sourceMip, fourthValue, sourceX, sourceY, width, height,
           destination, destinationElement, destinationMip, destinationX, destinationY, fourteenthValue);
    Base::CopyTextureRegion(source, sourceElement, sourceMip, fourthValue, sourceX, sourceY, width, height, destination,
                            destinationElement, destinationMip, destinationX, destinationY, fourteenthValue);
}

template <class Base>
SparseTextureInfo RecordingGfxDeviceBase<Base>::CreateSparseTexture(TextureID texture, int width, int height,
                                                                    int format, int mipCount)
{
    Record("CreateSparseTexture", texture, width, height, format, mipCount);
    return Base::CreateSparseTexture(texture, width, height, format, mipCount);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mipLevel,
                                                           const uint8_t* data, int dataSize, int rowPitch)
{
    Record("UploadSparseTextureTile", texture, tileX, tileY, mipLevel, data, dataSize, rowPitch);
    Base::UploadSparseTextureTile(texture, tileX, tileY, mipLevel, data, dataSize, rowPitch);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ClearVertexDeclarationCache()
{
    Record("ClearVertexDeclarationCache");
    // Declarations handed out by GetVertexDeclaration are not affected: m_Declarations isn't
    // emptied here, so their pointers stay usable for DeclarationChannels.
    Base::ClearVertexDeclarationCache();
}

template <class Base> void RecordingGfxDeviceBase<Base>::PresentFrameWithTarget(int target)
{
    Record("PresentFrameWithTarget", target);
    // A frame shown this way is logged under this name, not as PresentFrame, so counting presented
    // frames may take both names.
    Base::PresentFrameWithTarget(target);
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndDynamicVBOFrame(uint32_t frameNumber)
{
    Record("EndDynamicVBOFrame", frameNumber);
    Base::EndDynamicVBOFrame(frameNumber);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ResetDynamicResources()
{
    Record("ResetDynamicResources");
    Base::ResetDynamicResources();
}

template <class Base> void RecordingGfxDeviceBase<Base>::Flush()
{
    Record("Flush");
    Base::Flush();
}

template <class Base> int RecordingGfxDeviceBase<Base>::InsertCPUFence()
{
    Record("InsertCPUFence");
    // The number of the fence comes from the base and is missing from the line. It turns up in the
    // log when the caller hands it to WaitOnCPUFence.
    return Base::InsertCPUFence();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetNextCPUFence()
{
    Record("GetNextCPUFence");
    return Base::GetNextCPUFence();
}

template <class Base> void RecordingGfxDeviceBase<Base>::WaitOnCPUFence(int fence)
{
    Record("WaitOnCPUFence", fence);
    Base::WaitOnCPUFence(fence);
}

template <class Base> void RecordingGfxDeviceBase<Base>::AcquireThreadOwnership()
{
    Record("AcquireThreadOwnership");
    Base::AcquireThreadOwnership();
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReleaseThreadOwnership()
{
    Record("ReleaseThreadOwnership");
    Base::ReleaseThreadOwnership();
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateVertex(float x, float y, float z)
{
    // In immediate mode each element is a line of its own. A triangle drawn with positions only
    // gives five: ImmediateBegin, three times ImmediateVertex, ImmediateEnd.
    // CallsNamed({"ImmediateVertex"}) then yields the three corners in order.
    Record("ImmediateVertex", x, y, z);
    Base::ImmediateVertex(x, y, z);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateNormal(float x, float y, float z)
{
    Record("ImmediateNormal", x, y, z);
    Base::ImmediateNormal(x, y, z);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateColor(float r, float g, float b, float a)
{
    Record("ImmediateColor", r, g, b, a);
    Base::ImmediateColor(r, g, b, a);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateTexCoordAll(float x, float y, float z)
{
    // No unit is named in this form, so the line has three numbers; ImmediateTexCoord puts the
    // unit in front and has four.
    Record("ImmediateTexCoordAll", x, y, z);
    Base::ImmediateTexCoordAll(x, y, z);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateTexCoord(int unit, float x, float y, float z)
{
    Record("ImmediateTexCoord", unit, x, y, z);
    Base::ImmediateTexCoord(unit, x, y, z);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateBegin(GfxPrimitiveType topology, uint32_t channelMask)
{
    Record("ImmediateBegin", topology, channelMask);
    Base::ImmediateBegin(topology, channelMask);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ImmediateEnd()
{
    Record("ImmediateEnd");
    Base::ImmediateEnd();
}

template <class Base> void RecordingGfxDeviceBase<Base>::AfterDrawCall()
{
    Record("AfterDrawCall");
    Base::AfterDrawCall();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetActiveContext(void* context)
{
    Record("SetActiveContext", context);
    Base::SetActiveContext(context);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ResetFrameStats()
{
    Record("ResetFrameStats");
    Base::ResetFrameStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::BeginFrameStats()
{
    Record("BeginFrameStats");
    Base::BeginFrameStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::EndFrameStats()
{
    Record("EndFrameStats");
    Base::EndFrameStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SaveStats()
{
    Record("SaveStats");
    Base::SaveStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::RestoreStats()
{
    Record("RestoreStats");
    Base::RestoreStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SynchronizeStats()
{
    Record("SynchronizeStats");
    Base::SynchronizeStats();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetGlobalDepthBias(float bias, float slopeBias)
{
    Record("SetGlobalDepthBias", bias, slopeBias);
    Base::SetGlobalDepthBias(bias, slopeBias);
}

template <class Base> void RecordingGfxDeviceBase<Base>::GetGlobalDepthBias(float* bias, float* slopeBias) const
{
    // The pointers are what was passed in; the two bias values are found through them after the
    // call.
    Record("GetGlobalDepthBias", bias, slopeBias);
    Base::GetGlobalDepthBias(bias, slopeBias);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetTextureName(TextureID texture, const char* name)
{
    // The name is printed in quotes, and a null name as the bare word null, so clearing a name can
    // be told from setting an empty one.
    Record("SetTextureName", texture, name);
    Base::SetTextureName(texture, name);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    Record("SetRenderSurfaceName", surface, name);
    Base::SetRenderSurfaceName(surface, name);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetBufferName(GfxBuffer* buffer, const char* name)
{
    Record("SetBufferName", buffer, name);
    Base::SetBufferName(buffer, name);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetGpuProgramName(GpuProgram* program, const char* name)
{
    Record("SetGpuProgramName", program, name);
    Base::SetGpuProgramName(program, name);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    // The handle shows as the object it wraps, so the line can be matched with the program's other
    // lines.
    Record("SetComputeProgramName", program, name);
    Base::SetComputeProgramName(program, name);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetMultiDrawScope(int kind)
{
    Record("SetMultiDrawScope", kind);
    Base::SetMultiDrawScope(kind);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::NotifyComputeDispatch(int computeShaderInstanceID, int kernelIndex, int x, int y,
                                                         int z)
{
    Record("NotifyComputeDispatch", computeShaderInstanceID, kernelIndex, x, y, z);
    Base::NotifyComputeDispatch(computeShaderInstanceID, kernelIndex, x, y, z);
}

template <class Base> void RecordingGfxDeviceBase<Base>::KickRenderThread()
{
    Record("KickRenderThread");
    Base::KickRenderThread();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetDefaultRenderTextureFormat() const
{
    Record("GetDefaultRenderTextureFormat");
    return Base::GetDefaultRenderTextureFormat();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetDefaultHDRRenderTextureFormat() const
{
    Record("GetDefaultHDRRenderTextureFormat");
    return Base::GetDefaultHDRRenderTextureFormat();
}

template <class Base> void* RecordingGfxDeviceBase<Base>::GetNativeGfxDevice()
{
    Record("GetNativeGfxDevice");
    return Base::GetNativeGfxDevice();
}

template <class Base> void* RecordingGfxDeviceBase<Base>::GetNativeTexturePointer(TextureID texture)
{
    Record("GetNativeTexturePointer", texture);
    // The pointer the base answers is passed on untouched, including null, so the caller has to be
    // ready for whatever the base gives.
    return Base::GetNativeTexturePointer(texture);
}

template <class Base> void* RecordingGfxDeviceBase<Base>::GetNativeBufferPointer(GfxBuffer* buffer)
{
    Record("GetNativeBufferPointer", buffer);
    return Base::GetNativeBufferPointer(buffer);
}

template <class Base> void* RecordingGfxDeviceBase<Base>::GetNativeBufferPointerSecondary(GfxBuffer* buffer)
{
    Record("GetNativeBufferPointerSecondary", buffer);
    return Base::GetNativeBufferPointerSecondary(buffer);
}

template <class Base> void* RecordingGfxDeviceBase<Base>::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    Record("GetNativeComputeBufferPointer", buffer);
    return Base::GetNativeComputeBufferPointer(buffer);
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::GetRealRenderSurface(RenderSurface* surface)
{
    Record("GetRealRenderSurface", surface);
    return Base::GetRealRenderSurface(surface);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::InsertCustomMarkerCallbackAndData(RenderEventAndDataFunc callback, int eventID,
                                                                     void* data, size_t size)
{
    // Recording doesn't run the callback; whether and when it runs is up to the base. A line here
    // therefore proves that the event was inserted, not that the callback was called.
    Record("InsertCustomMarkerCallbackAndData", callback, eventID, data, size);
    Base::InsertCustomMarkerCallbackAndData(callback, eventID, data, size);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::InsertCustomMarkerCallback(RenderEventAndDataFunc callback, void* data)
{
    Record("InsertCustomMarkerCallback", callback, data);
    Base::InsertCustomMarkerCallback(callback, data);
}

template <class Base> void RecordingGfxDeviceBase<Base>::InsertCustomMarker(int eventID)
{
    Record("InsertCustomMarker", eventID);
    Base::InsertCustomMarker(eventID);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::InsertCustomBlitCallback(CustomBlitFunc callback, void* userData)
{
    Record("InsertCustomBlitCallback", callback, userData);
    Base::InsertCustomBlitCallback(callback, userData);
}

template <class Base> ComputeBufferID RecordingGfxDeviceBase<Base>::CreateComputeBufferID()
{
    Record("CreateComputeBufferID");
    // As with textures, the ID is the base's, and the caller returns it with FreeComputeBufferID.
    return Base::CreateComputeBufferID();
}

template <class Base> void RecordingGfxDeviceBase<Base>::FreeComputeBufferID(ComputeBufferID buffer)
{
    Record("FreeComputeBufferID", buffer);
    Base::FreeComputeBufferID(buffer);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size,
                                                        size_t offset)
{
    // Size comes before offset, in both directions of transfer. BeginBufferWrite has them the
    // other way round, which matters when comparing the numbers in two lines.
    Record("SetComputeBufferData", buffer, data, size, offset);
    Base::SetComputeBufferData(buffer, data, size, offset);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size,
                                                        size_t offset)
{
    // The destination holds nothing new yet when this line is written; the base body comes after
    // it.
    Record("GetComputeBufferData", buffer, destination, size, offset);
    Base::GetComputeBufferData(buffer, destination, size, offset);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    Record("SetComputeBufferCounterValue", buffer, value);
    Base::SetComputeBufferCounterValue(buffer, value);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                                          uint32_t destinationOffset)
{
    Record("CopyComputeBufferCount", source, destination, destinationOffset);
    Base::CopyComputeBufferCount(source, destination, destinationOffset);
}

template <class Base> void RecordingGfxDeviceBase<Base>::DestroyComputeProgram(ComputeProgramHandle& program)
{
    // The handle is passed by reference and the base may reset it, so the line is written while it
    // still names the program.
    Record("DestroyComputeProgram", program);
    Base::DestroyComputeProgram(program);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ResolveComputeProgramResources(ComputeProgramHandle& program, void* first,
                                                                  void* second, void* third, bool flag)
{
    Record("ResolveComputeProgramResources", program, first, second, third, flag);
    Base::ResolveComputeProgramResources(program, first, second, third, flag);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                                ComputeConstantBufferHandle* outHandles)
{
    // outHandles has not been filled at this point. To know the handles a test reads the caller's
    // array after the call.
    Record("CreateComputeConstantBuffers", count, sizes, outHandles);
    Base::CreateComputeConstantBuffers(count, sizes, outHandles);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    Record("DestroyComputeConstantBuffers", count, handles);
    Base::DestroyComputeConstantBuffers(count, handles);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SetComputeUniform(const ComputeProgramHandle& program,
                                                     const ComputeUniformParam& uniform, size_t byteCount,
                                                     const void* data)
{
    // The uniform takes one word of the line, its six numbers in parentheses, followed by the byte
    // count and the data argument.
    Record("SetComputeUniform", program, uniform, byteCount, data);
    Base::SetComputeUniform(program, uniform, byteCount, data);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UpdateComputeConstantBuffers(int count,
                                                                const ComputeConstantBufferHandle* constantBuffers,
                                                                uint32_t dirtyMask, size_t dataSize,
                                                                const uint8_t* data, const uint32_t* sizes,
                                                                const uint32_t* offsets, const int32_t* bindIndices)
{
    // Each buffer as (handle, size, offset, bind index), then the dirty mask and the block's size.
    std::string call = gfxrecord::Call("UpdateComputeConstantBuffers", count) + " [";
    // Four parallel arrays describe the buffers, so each pass gathers one buffer's values into a
    // group. One buffer of 64 bytes at offset 0 with bind index 2, a dirty mask of 1 and a block
    // of 64 bytes gives a line that ends in ",64,0,2)] 1 64". Buffers the mask leaves out are
    // listed all the same.
    for (int i = 0; i < count; ++i)
        call += "(" + gfxrecord::Format(constantBuffers[i].object) + "," + gfxrecord::Format(sizes[i]) + "," +
                gfxrecord::Format(offsets[i]) + "," + gfxrecord::Format(bindIndices[i]) + ")";
    call += "] " + gfxrecord::Format(dirtyMask) + " " + gfxrecord::Format(static_cast<unsigned long>(dataSize));
    RecordCall(std::move(call));
    Base::UpdateComputeConstantBuffers(count, constantBuffers, dirtyMask, dataSize, data, sizes, offsets, bindIndices);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::UpdateComputeResources(const ComputeTextureBindings& textures,
                                                          const ComputeSamplerBindings& samplers,
                                                          const ComputeConstantBufferBindings& constantBuffers,
                                                          const ComputeBufferBindings& buffers)
{
    // The four groups of bindings follow one another in brackets, and an empty group shows as
    // "[]". The groups keep their places even when nothing is bound.
    Record("UpdateComputeResources", textures, samplers, constantBuffers, buffers);
    Base::UpdateComputeResources(textures, samplers, constantBuffers, buffers);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetComputeProgram(ComputeProgramHandle& program)
{
    Record("SetComputeProgram", program);
    Base::SetComputeProgram(program);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DispatchComputeProgram(ComputeProgramHandle& program, int x, int y, int z)
{
    // The program is named again in each dispatch, so a line can be understood without searching
    // for the SetComputeProgram before it.
    Record("DispatchComputeProgram", program, x, y, z);
    Base::DispatchComputeProgram(program, x, y, z);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DispatchComputeProgramIndirect(ComputeProgramHandle& program,
                                                                  ComputeBufferID arguments, uint32_t offset)
{
    Record("DispatchComputeProgramIndirect", program, arguments, offset);
    Base::DispatchComputeProgramIndirect(program, arguments, offset);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Draws without vertex buffers leave no entry in draws; CountOf with the operation's name is
    // the way to count them.
    Record("DrawNullGeometry", topology, vertexCount, instanceCount);
    Base::DrawNullGeometry(topology, vertexCount, instanceCount);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments,
                                                            uint32_t offset)
{
    Record("DrawNullGeometryIndirect", topology, arguments, offset);
    Base::DrawNullGeometryIndirect(topology, arguments, offset);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                         uint32_t indexCount, uint32_t instanceCount,
                                                         uint32_t baseVertex)
{
    Record("DrawProceduralIndexed", topology, indexBuffer, indexCount, instanceCount, baseVertex);
    Base::DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount, baseVertex);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                                 ComputeBufferID arguments, uint32_t offset)
{
    // The counts sit in the argument buffer, so the line can show just its ID and the offset.
    Record("DrawProceduralIndexedIndirect", topology, indexBuffer, arguments, offset);
    Base::DrawProceduralIndexedIndirect(topology, indexBuffer, arguments, offset);
}

template <class Base> void RecordingGfxDeviceBase<Base>::SetStereoTarget(int eye)
{
    Record("SetStereoTarget", eye);
    Base::SetStereoTarget(eye);
}

template <class Base> void RecordingGfxDeviceBase<Base>::ReservedHookB(int value)
{
    Record("ReservedHookB", value);
    Base::ReservedHookB(value);
}

template <class Base> void RecordingGfxDeviceBase<Base>::IssueVRDeviceEvent(uint32_t first, uint32_t second)
{
    Record("IssueVRDeviceEvent", first, second);
    Base::IssueVRDeviceEvent(first, second);
}

template <class Base> bool RecordingGfxDeviceBase<Base>::ReservedQueryA() const
{
    Record("ReservedQueryA");
    return Base::ReservedQueryA();
}

template <class Base> int RecordingGfxDeviceBase<Base>::GetDeviceCacheKey() const
{
    Record("GetDeviceCacheKey");
    return Base::GetDeviceCacheKey();
}

template <class Base> int RecordingGfxDeviceBase<Base>::ReservedQueryB() const
{
    Record("ReservedQueryB");
    return Base::ReservedQueryB();
}

template <class Base> bool RecordingGfxDeviceBase<Base>::SetCurrentDisplay(int displayIndex)
{
    Record("SetCurrentDisplay", displayIndex);
    // The base's answer is returned, so the display change succeeds or fails as the base decides;
    // the line is there in both cases.
    return Base::SetCurrentDisplay(displayIndex);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::AsyncUploadTimeSlice(int timeSliceMs, int bufferSize, uint32_t value)
{
    Record("AsyncUploadTimeSlice", timeSliceMs, bufferSize, value);
    Base::AsyncUploadTimeSlice(timeSliceMs, bufferSize, value);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::SyncAsyncUpload(uint32_t first, AsyncUploadRequest* request, uint64_t requestValue,
                                                   uint32_t fourth)
{
    Record("SyncAsyncUpload", first, request, requestValue, fourth);
    Base::SyncAsyncUpload(first, request, requestValue, fourth);
}

template <class Base> bool RecordingGfxDeviceBase<Base>::UsesJobsForDynamicGeometry() const
{
    Record("UsesJobsForDynamicGeometry");
    return Base::UsesJobsForDynamicGeometry();
}

template <class Base> bool RecordingGfxDeviceBase<Base>::DynamicVBOFrameEndsAtRender() const
{
    Record("DynamicVBOFrameEndsAtRender");
    return Base::DynamicVBOFrameEndsAtRender();
}

template <class Base> void RecordingGfxDeviceBase<Base>::SaveRenderState(GfxCachedRenderState& block) const
{
    // The block is the destination and is logged before the base fills it. In RestoreRenderState
    // the same argument is the input.
    Record("SaveRenderState", block);
    Base::SaveRenderState(block);
}

template <class Base> void RecordingGfxDeviceBase<Base>::RestoreRenderState(const GfxCachedRenderState& block)
{
    Record("RestoreRenderState", block);
    Base::RestoreRenderState(block);
}

template <class Base> void RecordingGfxDeviceBase<Base>::CopyRenderStateFrom(const GfxDevice& other)
{
    Record("CopyRenderStateFrom", other);
    Base::CopyRenderStateFrom(other);
}

template <class Base>
void RecordingGfxDeviceBase<Base>::ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Func function,
                                                        GfxDeviceAsyncCommand::ArgScratch** scratches, void* userData,
                                                        const JobWaitHandle& fence)
{
    // The line has the caller's own function and user data; the replacements made below don't show
    // in the log.
    Record("ExecuteAsyncCommands", count, function, scratches, userData, fence);
    // The base runs the jobs through this, which notes the running scratch.
    struct Observed
    {
        // Carries the caller's function and data through the single pointer a job receives,
        // together with the device to report to.
        RecordingGfxDeviceBase* device;
        GfxDeviceAsyncCommand::Func function;
        void* userData;
        // Static, because a job function is a plain function pointer and can't capture anything.
        // The object arrives through the user data argument instead.
        static void Run(GfxDeviceAsyncCommand::ArgScratch* scratch, void* self)
        {
            Observed& observed = *static_cast<Observed*>(self);
            // While a job runs the device names its scratch, so a hook called during the job can
            // tell which one it belongs to. There is one field for the device, so this relies on
            // the jobs running one after another.
            observed.device->runningScratch = scratch;
            observed.function(scratch, observed.userData);
            // Cleared before the hook is called: by then the job is over, and the hook gets the
            // scratch as its argument.
            observed.device->runningScratch = nullptr;
            if (observed.device->asyncJobFinished)
                observed.device->asyncJobFinished(*scratch);
        }
    };
    // Lives in this stack frame, so the base has to be done with all the jobs before its call
    // returns. A job that ran later would read a dead object.
    Observed observed{this, function, userData};
    Base::ExecuteAsyncCommands(count, &Observed::Run, scratches, &observed, fence);
}

template <class Base> RenderSurface* RecordingGfxDeviceBase<Base>::AllocRenderSurfaceWrapper()
{
    Record("AllocRenderSurfaceWrapper");
    return Base::AllocRenderSurfaceWrapper();
}

template <class Base>
void RecordingGfxDeviceBase<Base>::InitRenderSurfaceWrapper(RenderSurface*& wrapper, RenderSurface* realSurface,
                                                            int value)
{
    // The wrapper is logged as it was on entry; the base receives it by reference and may put
    // another pointer there.
    Record("InitRenderSurfaceWrapper", wrapper, realSurface, value);
    Base::InitRenderSurfaceWrapper(wrapper, realSurface, value);
}

template <class Base> void RecordingGfxDeviceBase<Base>::FreeRenderSurfaceWrapper(RenderSurface*& wrapper)
{
    Record("FreeRenderSurfaceWrapper", wrapper);
    Base::FreeRenderSurfaceWrapper(wrapper);
}

// The bodies of the template stand here and not in the header, so other sources can link against
// these two instantiations only. Recording on top of a third base needs a line of its own here.
template class RecordingGfxDeviceBase<GfxDevice>;
template class RecordingGfxDeviceBase<GfxThreadableDevice>;

// Found in the threadable recorder alone, outside the shared template, since it forwards to
// GfxThreadableDevice by name.
void RecordingThreadableGfxDevice::SetIsRenderThread(bool isRenderThread)
{
    Record("SetIsRenderThread", isRenderThread);
    GfxThreadableDevice::SetIsRenderThread(isRenderThread);
}

// Logs the shaders with their value blocks and stops there: the base is not called. The lines for
// SetShadersMainThread and SetShaders have different names, so a test can tell the two stages of
// setting shaders apart.
void RecordingThreadableGfxDevice::SetShaders(const GpuProgram* const programs[kShaderStageCount],
                                              const GpuProgramParameters* const parameters[kShaderStageCount],
                                              const uint8_t* const values[kShaderStageCount])
{
    std::string call("SetShaders");
    // Each stage adds three arguments: program, parameters, values. The stage number isn't
    // written, so stage 1 is recognised by being the second group of three.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        call += gfxrecord::Call("", programs[stage], parameters[stage], values[stage]);
    RecordCall(std::move(call));
}
