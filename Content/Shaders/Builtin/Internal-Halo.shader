# Light halos: the vertex colour times a glow that falls off from the quad's
# centre, added to what is behind.
shader Hidden/Internal-Halo
subshader
  tag Queue Transparent
  tag IgnoreProjector true
  pass
    cull off
    zwrite off
    ztest lequal
    blend one one
    program Internal-Halo.glsl
