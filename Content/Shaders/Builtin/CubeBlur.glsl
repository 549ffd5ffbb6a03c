#version 300 es
// A 3 x 3 tent filter of _MainTex at mip _Level in the plane of the face
// the direction points into; the taps lie _Radius * _Texel * _Scale / 2 apart
// (the face spans 2 units of direction).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform mediump samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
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
    highp vec3 direction = vs_TEXCOORD0;
    highp vec3 a = abs(direction);
    // The face plane's axes: the two not along the direction's largest one.
    highp vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 v = a.y >= a.x && a.y >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    highp float spacing = _Radius * _Texel * _Scale * 0.5 * max(a.x, max(a.y, a.z));
    mediump vec4 sum = vec4(0.0);
    highp float weights = 0.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
        {
            highp float w = (2.0 - abs(float(i))) * (2.0 - abs(float(j)));
            sum += w * textureLod(_MainTex, direction + (float(i) * u + float(j) * v) * spacing, _Level);
            weights += w;
        }
    out_Color = sum / weights;
}
#endif
