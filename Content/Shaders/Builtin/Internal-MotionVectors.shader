# Motion vectors into the camera's motion-vector texture (red and green:
# this frame's screen position minus the previous one's, in viewport
# units). Pass 0 ("MOTIONVECTORS") draws a moving object with its previous
# world matrix _PreviousM; _ForceNoMotion 1 writes none. Passes 1 and 2 are
# the camera's motion over a full-screen quad, each pixel's world position
# from the camera depth texture taken through _PreviousVP and
# _NonJitteredVP; pass 2 also writes that depth, for a motion texture with a
# depth buffer of its own.
shader Hidden/Internal-MotionVectors
property _ForceNoMotion float 0
property _MotionVectorDepthBias float 0
property _HasLastPositionData float 0
subshader
  pass
    tag LightMode MotionVectors
    ztest lequal
    zwrite off
    program Internal-MotionVectors-Object.glsl
  pass
    cull off
    zwrite off
    ztest always
    texture _CameraDepthTexture 0
    program Internal-MotionVectors-Camera.glsl
  pass
    cull off
    zwrite on
    ztest always
    texture _CameraDepthTexture 0
    program Internal-MotionVectors-CameraDepth.glsl
