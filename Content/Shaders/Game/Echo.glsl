#version 300 es
// The fade falls with the square of the remaining life, so that an echo
// dies out softly; a lifetime of 0 or less shows nothing.
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp float _EchoTime;
uniform highp float _EchoLifetime;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    highp float age = _EchoTime - in_POSITION0.z;
    highp float life = _EchoLifetime > 0.0 ? clamp(1.0 - age / _EchoLifetime, 0.0, 1.0) : 0.0;
    vs_COLOR0 = in_COLOR0 * (life * life);
    // The time stamp is no depth: every echo lies in the plane of its batch.
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xy, 0.0, 1.0));
}
#endif
#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    out_Color = vs_COLOR0;
}
#endif
