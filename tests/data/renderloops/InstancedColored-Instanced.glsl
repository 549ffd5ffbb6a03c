#version 300 es
// The vertex colour tinted by the instance's _Color, placed by the
// instance's matrix of the instancing block.
uniform highp mat4 corva_MatrixVP;
uniform highp float corva_BaseInstanceID;
layout(std140) uniform CorvaInstancing_Props
{
    highp mat4 corva_ObjectToWorldArray[8];
    mediump vec4 _Color[8];
};
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    int instance = int(corva_BaseInstanceID) + gl_InstanceID;
    vs_COLOR0 = in_COLOR0 * _Color[instance];
    gl_Position = corva_MatrixVP * (corva_ObjectToWorldArray[instance] * vec4(in_POSITION0.xyz, 1.0));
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
