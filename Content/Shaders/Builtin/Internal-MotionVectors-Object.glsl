#version 300 es
// An object's motion: its position now and with last frame's matrices.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 _PreviousM;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp float _ForceNoMotion;
uniform highp float _MotionVectorDepthBias;
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec4 vs_NOW;
out highp vec4 vs_BEFORE;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = corva_MatrixVP * world;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_NOW = _NonJitteredVP * world;
    vs_BEFORE = _PreviousVP * (_PreviousM * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec4 vs_NOW;
in highp vec4 vs_BEFORE;
layout(location = 0) out highp vec4 out_Color;
void main()
{
    highp vec2 motion = (vs_NOW.xy / vs_NOW.w - vs_BEFORE.xy / vs_BEFORE.w) * 0.5;
    out_Color = vec4(motion * (1.0 - _ForceNoMotion), 0.0, 1.0);
}
#endif
