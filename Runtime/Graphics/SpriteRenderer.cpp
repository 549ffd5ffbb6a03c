#include "Runtime/Graphics/SpriteRenderer.h"

CORVA_IMPLEMENT_OBJECT_CLASS(SpriteRenderer);

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

SpriteRenderer::~SpriteRenderer() {}
