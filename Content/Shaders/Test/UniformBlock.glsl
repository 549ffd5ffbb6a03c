#version 300 es
// Material values in a uniform block (std140): a colour, a 3 x 3 rotation of
// the texture coordinates, per-channel scales and an extra transform.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
layout(std140) uniform CorvaPerMaterial
{
    mediump vec4 _Color;
    highp mat3 _UVRotation;
    highp float _Scales[3];
    highp mat4 _Extra;
};
uniform mediump sampler2D _MainTex;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = (_UVRotation * vec3(in_TEXCOORD0, 1.0)).xy;
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * (_Extra * vec4(in_POSITION0.xyz, 1.0)));
}
#endif
#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    vec4 c = texture(_MainTex, vs_TEXCOORD0) * _Color;
    out_Color = vec4(c.r * _Scales[0], c.g * _Scales[1], c.b * _Scales[2], c.a);
}
#endif
