/*
 * Feeds stored contours to a GLU tessellator and collects triangles as indices into one vertex
 * list. AddContour fills parallel arrays: point i is m_Vertices[i] and starts at m_Coordinates[3 *
 * i]. Tessellate replays them through GLU, whose callbacks append indices, add crossing points and
 * record errors on the Tessellator. The contours stay stored, so Tessellate can run again with
 * another rule.
 */
#include "Runtime/Services/Geometry/Tessellator.h"

#include <GL/glu.h>

#include <cstring>

namespace
{
// Vertex data handed to GLU: the vertex index plus one, so that it is never null.
inline void* IndexToData(size_t index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index + 1));
}
// Undoes IndexToData: vertex 0 travels as 1 and comes back as 0.
inline int32_t DataToIndex(void* data)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(data) - 1);
}

GLenum ToGLURule(Tessellator::WindingRule rule)
{
    switch (rule)
    {
    case Tessellator::kWindingOdd:
        return GLU_TESS_WINDING_ODD;
    case Tessellator::kWindingPositive:
        return GLU_TESS_WINDING_POSITIVE;
    case Tessellator::kWindingNegative:
        return GLU_TESS_WINDING_NEGATIVE;
    case Tessellator::kWindingAbsGeqTwo:
        return GLU_TESS_WINDING_ABS_GEQ_TWO;
    case Tessellator::kWindingNonZero:
    default:
        return GLU_TESS_WINDING_NONZERO;
    }
}
} // namespace

struct Tessellator::Callbacks
{
    static void GLAPIENTRY Begin(GLenum, void*) {}
    // Registering an edge-flag callback makes GLU emit independent triangles only.
    static void GLAPIENTRY EdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY Vertex(void* vertexData, void* polygonData)
    {
        static_cast<Tessellator*>(polygonData)->m_Elements.push_back(DataToIndex(vertexData));
    }
    static void GLAPIENTRY End(void*) {}
    // The new point goes after the contour points: with 8 of them, the first becomes index 8 and
    // travels as 9. Growing m_Vertices here is harmless to GLU, which was given pointers into
    // m_Coordinates.
    static void GLAPIENTRY Combine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* polygonData)
    {
        Tessellator* self = static_cast<Tessellator*>(polygonData);
        self->m_Vertices.push_back(Vector2f(static_cast<float>(coords[0]), static_cast<float>(coords[1])));
        *outData = IndexToData(self->m_Vertices.size() - 1);
    }
    // Only sets a flag, which Tessellate reads once GLU has finished.
    static void GLAPIENTRY Error(GLenum, void* polygonData) { static_cast<Tessellator*>(polygonData)->m_Failed = true; }
};

Tessellator::Tessellator(MemLabel label)
    : m_Coordinates(label), m_ContourSizes(label), m_Vertices(label), m_Elements(label), m_Failed(false)
{
}

Tessellator::~Tessellator() = default;

void Tessellator::AddContour(const void* points, size_t stride, int count)
{
    if (count <= 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(points);
    for (int i = 0; i < count; ++i)
    {
        float xy[2];
        std::memcpy(xy, bytes + i * stride, sizeof(xy));
        m_Vertices.push_back(Vector2f(xy[0], xy[1]));
        m_Coordinates.push_back(xy[0]);
        m_Coordinates.push_back(xy[1]);
        m_Coordinates.push_back(0.0);
    }
    m_ContourSizes.push_back(count);
}

bool Tessellator::Tessellate(WindingRule rule)
{
    m_Elements.clear();
    m_Failed = false;
    // Points made at crossings by an earlier call are dropped.
    m_Vertices.resize(m_Coordinates.size() / 3);

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, ToGLURule(rule));
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    // A zero normal lets GLU choose the direction that makes the contours' total signed area
    // non-negative, so a lone clockwise contour still winds positive.
    gluTessNormal(tess, 0.0, 0.0, 0.0);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Begin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::EdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::End));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Error));

    // The pointer passed here comes back as polygonData in each callback.
    gluTessBeginPolygon(tess, this);
    // Runs on across contours: with sizes 4 and 3, the second contour uses vertices 4 to 6.
    size_t vertex = 0;
    for (int32_t size : m_ContourSizes)
    {
        gluTessBeginContour(tess);
        for (int32_t i = 0; i < size; ++i, ++vertex)
            gluTessVertex(tess, &m_Coordinates[vertex * 3], IndexToData(vertex));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    // A partial triangle counts as failure too: 7 indices leave a remainder of 1, and all of them
    // are discarded.
    if (m_Failed || m_Elements.size() % 3 != 0)
    {
        m_Failed = true;
        m_Elements.clear();
        return false;
    }
    return true;
}
