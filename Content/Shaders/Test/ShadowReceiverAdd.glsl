#version 300 es
// Three quarters of the colour added where the light's shadow map holds no nearer
// caster: the map's depth read and compared here (a depth texture without
// compare mode).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_WorldToShadow0;
uniform mediump vec4 _Color;
uniform highp sampler2D _ShadowMapTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec4 vs_SHADOWCOORD;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_SHADOWCOORD = corva_WorldToShadow0 * world;
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in highp vec4 vs_SHADOWCOORD;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp vec3 coord = vs_SHADOWCOORD.xyz / vs_SHADOWCOORD.w;
    highp float stored = texture(_ShadowMapTexture, coord.xy).r;
    mediump float lit = coord.z <= stored ? 1.0 : 0.0;
    out_Color = vec4(_Color.rgb * 0.75 * lit, 1.0);
}
#endif
