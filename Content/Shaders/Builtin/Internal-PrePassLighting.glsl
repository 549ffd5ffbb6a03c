#version 300 es
// One legacy deferred light into the light buffer (see the description).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_WorldToCamera;
uniform highp mat4 corva_CameraToWorld;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightPos;
uniform mediump vec4 _LightColor;
uniform highp float _LightAsQuad;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp sampler2D _LightTextureB0;
uniform mediump sampler2D _ShadowMapTexture;
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 vs_SCREEN;
out highp vec3 vs_RAY;
void main()
{
    highp vec4 world = corva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = corva_MatrixVP * world;
    vs_SCREEN = gl_Position;
    vs_RAY = mix((corva_WorldToCamera * world).xyz, in_NORMAL0, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
in highp vec4 vs_SCREEN;
in highp vec3 vs_RAY;
layout(location = 0) out mediump vec4 out_Color;
void main()
{
    // A target drawn with the projection flipped (_ProjectionParams.x -1)
    // holds its rows the other way up.
    highp vec2 uv = vec2(vs_SCREEN.x, vs_SCREEN.y * _ProjectionParams.x) / vs_SCREEN.w * 0.5 + 0.5;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 ray = vs_RAY * (_ProjectionParams.z / vs_RAY.z);
    highp vec3 world = (corva_CameraToWorld * vec4(ray * linear01, 1.0)).xyz;
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distanceSquared = dot(toLight, toLight);
    highp float attenuation = texture(_LightTextureB0, vec2(distanceSquared * _LightPos.w, 0.5)).r;
    attenuation *= step(distanceSquared * _LightPos.w, 1.0);
    mediump vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    mediump float lambert = max(0.0, dot(normal, normalize(toLight)));
    mediump float shadow = texture(_ShadowMapTexture, uv).r;
    mediump vec3 light = _LightColor.rgb * (lambert * attenuation * shadow);
#ifdef LIGHT_BUFFER_LDR
    out_Color = vec4(exp2(-light), 1.0);
#else
    out_Color = vec4(light, 1.0);
#endif
}
#endif
