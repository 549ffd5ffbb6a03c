#version 300 es
// One reflection source over the G-buffer (see the description).
uniform highp mat4 corva_ObjectToWorld;
uniform highp mat4 corva_MatrixVP;
uniform highp mat4 corva_WorldToCamera;
uniform highp mat4 corva_CameraToWorld;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp float _LightAsQuad;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform mediump samplerCube corva_SpecCube0;
uniform mediump vec4 corva_SpecCube0_HDR;
uniform highp vec4 corva_SpecCube0_BoxMin;
uniform highp vec4 corva_SpecCube0_BoxMax;
uniform highp vec4 corva_SpecCube0_ProbePosition;
uniform highp vec4 corva_SpecCube1_ProbePosition;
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
    mediump vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    mediump vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;
    highp vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    if (corva_SpecCube0_ProbePosition.w > 0.0)
    {
        // The ray from the point to the box's far side, seen from the probe.
        highp vec3 toMax = (corva_SpecCube0_BoxMax.xyz - world) / direction;
        highp vec3 toMin = (corva_SpecCube0_BoxMin.xyz - world) / direction;
        highp vec3 far = max(toMax, toMin);
        highp float t = min(min(far.x, far.y), far.z);
        direction = world + direction * t - corva_SpecCube0_ProbePosition.xyz;
    }
    mediump vec4 encoded = texture(corva_SpecCube0, direction);
    mediump vec3 colour = corva_SpecCube0_HDR.x * pow(max(encoded.a, 0.0001), corva_SpecCube0_HDR.y) * encoded.rgb;
    highp vec3 outside = max(max(corva_SpecCube0_BoxMin.xyz - world, world - corva_SpecCube0_BoxMax.xyz), 0.0);
    highp float fade = 1.0 - clamp(length(outside) / corva_SpecCube1_ProbePosition.w, 0.0, 1.0);
    out_Color = vec4(colour * specular, fade);
}
#endif
