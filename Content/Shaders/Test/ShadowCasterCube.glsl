#version 300 es
// A point light's caster: the distance to the light over its range, encoded
// into the four 8-bit channels of the cube map's colour.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _LightPositionRange;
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
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp float d = min(length(vs_WORLD - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);
    highp vec4 encoded = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
    encoded -= encoded.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    out_Color = encoded;
}
#endif
