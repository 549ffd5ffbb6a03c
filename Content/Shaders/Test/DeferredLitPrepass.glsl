#version 300 es
// The legacy deferred passes of Test/DeferredLit (see the description).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_WorldToObject;
uniform highp mat4 corva_MatrixVP;
uniform highp vec4 _ProjectionParams;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
out highp vec4 vs_SCREEN;
void main()
{
    vs_NORMAL = normalize((vec4(in_NORMAL0, 0.0) * corva_WorldToObject).xyz);
    gl_Position = corva_MatrixVP * (corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_SCREEN = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump sampler2D _LightBuffer;
in highp vec3 vs_NORMAL;
in highp vec4 vs_SCREEN;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
#ifdef PREPASS_FINAL
    // A target drawn with the projection flipped (_ProjectionParams.x -1)
    // holds its rows the other way up.
    highp vec2 uv = vec2(vs_SCREEN.x, vs_SCREEN.y * _ProjectionParams.x) / vs_SCREEN.w * 0.5 + 0.5;
    mediump vec3 lightBuffer = texture(_LightBuffer, uv).rgb;
#ifdef CORVA_HDR_ON
    mediump vec3 light = lightBuffer;
#else
    mediump vec3 light = -log2(max(lightBuffer, vec3(0.0001)));
#endif
    out_Color = vec4(_Color.rgb * (light + 0.2), 1.0);
#else
    out_Color = vec4(normalize(vs_NORMAL) * 0.5 + 0.5, 0.0);
#endif
}
#endif
