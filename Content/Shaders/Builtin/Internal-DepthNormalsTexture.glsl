#version 300 es
// View-space normal and linear depth of opaque geometry.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixV;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ProjectionParams;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
out highp float vs_DEPTH;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // The inverse transpose keeps normals of scaled objects perpendicular.
    vs_NORMAL = mat3(corva_MatrixV) * (vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz;
    vs_DEPTH = -(corva_MatrixV * world).z * _ProjectionParams.w;
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in highp vec3 vs_NORMAL;
in highp float vs_DEPTH;
layout(location = 0) out mediump vec4 out_Color;
// xy / (z + 1), scaled into 0..1 so that normals up to 2 * atan(1.7777) from
// the view direction fit.
highp vec2 EncodeNormal(highp vec3 n)
{
    const highp float kScale = 1.7777;
    return n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
}
// Two bytes of a value in 0..1: the coarse one, then what it left over.
highp vec2 EncodeDepth(highp float depth)
{
    highp vec2 encoded = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));
    encoded.x -= encoded.y / 255.0;
    return encoded;
}
void main()
{
    out_Color = vec4(EncodeNormal(normalize(vs_NORMAL)), EncodeDepth(vs_DEPTH));
}
#endif
