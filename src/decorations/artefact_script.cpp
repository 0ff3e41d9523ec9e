/*
 * Makes its node a short burst that removes itself. onStart looks up the image first, because both
 * later steps read it: initColor gives it the theme colour, and bubbleTransition starts the fades
 * and the growth. The end of the growth destroys the node, with or without an image.
 */
#include "decorations/artefact_script.h"

#include "core/shared_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/ui_tweens.h"

namespace sw::decorations {

void ArtefactScript::onStart() {
  bg = node().getComponent<ui::Image>();
  initColor();
  bubbleTransition();
}

void ArtefactScript::initColor() {
  auto* shared = core::SharedObject::Instance();
  if (!shared) {
    log::warn("ArtefactScript ", node().path(), ": no shared state for the theme colour");
    return;
  }
  color = shared->themeSecondeColor();
  if (!bg) return;
  // Read before renewMaterial, so this is the shader of the material the image had until then.
  shader = bg->materialOrDefault().shader;
  bg->renewMaterial();
  ui::materialColorTo(bg.get(), color.withAlpha(1), 0);
}

void ArtefactScript::bubbleTransition() {
  Node& self = node();
  self.setLocalRotation(self.localRotation() * Quat::fromEulerZ(engine().random().range(0.0f, 45.0f)));
  self.setLocalScale({0.5f, 0.5f, 1});
  // The fades run over the growth, so the burst is gone when the artefact is; each targets its image's
  // node and so ends with it.
  if (bg) ui::fadeTo(bg.get(), 0, kGrowthTime, kGrowthDelay);
  if (circle) ui::fadeTo(circle.get(), 0, kGrowthTime, kGrowthDelay);
  // Held as a watch because the node may be destroyed before the growth ends.
  Watch<Node> target(&self);
  anim::scaleTo(&self, {4, 4, 1}, kGrowthTime, kGrowthDelay).onComplete([target] {
    if (Node* n = target.get(); n && !n->destroyed()) n->destroy();
  });
}

void ArtefactScript::visitFields(FieldVisitor& v) {
  v.field("circle", circle);
  v.field("bg", bg);
  v.field("color", color);
}

}  // namespace sw::decorations
