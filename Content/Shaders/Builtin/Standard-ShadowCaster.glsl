#version 300 es
// The default surface as a shadow caster: depth alone for spot and
// directional maps (colour black); for a point light's cube map the distance
// to the light over its range, in the four 8-bit channels.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
#endif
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
#ifdef SHADOWS_CUBE
    highp float d = min(length(vs_WORLD - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);
    highp vec4 encoded = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
    encoded -= encoded.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    out_Color = encoded;
#else
    out_Color = vec4(0.0);
#endif
}
#endif
