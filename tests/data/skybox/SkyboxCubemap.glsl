#version 300 es
// The skybox sphere: the cubemap sampled along each vertex's direction.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump samplerCube _Tex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = texture(_Tex, vs_TEXCOORD0);
}
#endif
