#version 300 es
// Three quarters of the colour added where the light's cube map holds no
// caster nearer to the light than this point.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _LightPositionRange;
uniform mediump vec4 _Color;
uniform highp samplerCube _ShadowMapTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec3 vs_WORLD;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLD = world.xyz;
    gl_Position = corva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in highp vec3 vs_WORLD;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    highp vec3 toPoint = vs_WORLD - _LightPositionRange.xyz;
    highp vec4 encoded = texture(_ShadowMapTexture, toPoint);
    highp float stored = dot(encoded, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float distance = length(toPoint) * _LightPositionRange.w;
    mediump float lit = distance * 0.97 <= stored ? 1.0 : 0.0;
    out_Color = vec4(_Color.rgb * 0.75 * lit, 1.0);
}
#endif
