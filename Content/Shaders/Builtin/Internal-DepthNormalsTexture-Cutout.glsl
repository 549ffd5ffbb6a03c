#version 300 es
// View-space normal and linear depth of alpha-tested geometry: texels whose
// alpha times _Color's is below _Cutoff write nothing.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixV;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _MainTex_ST;
uniform mediump sampler2D _MainTex;
uniform mediump float _Cutoff;
uniform mediump vec4 _Color;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec3 vs_NORMAL;
out highp float vs_DEPTH;
out highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = mat3(corva_MatrixV) * (vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz;
    vs_DEPTH = -(corva_MatrixV * world).z * _ProjectionParams.w;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in highp vec3 vs_NORMAL;
in highp float vs_DEPTH;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
highp vec2 EncodeNormal(highp vec3 n)
{
    const highp float kScale = 1.7777;
    return n.xy / (n.z + 1.0) / kScale * 0.5 + 0.5;
}
highp vec2 EncodeDepth(highp float depth)
{
    highp vec2 encoded = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0));
    encoded.x -= encoded.y / 255.0;
    return encoded;
}
void main()
{
    if (texture(_MainTex, vs_TEXCOORD0).a * _Color.a < _Cutoff)
        discard;
    out_Color = vec4(EncodeNormal(normalize(vs_NORMAL)), EncodeDepth(vs_DEPTH));
}
#endif
