/*
 * Plays a numbered picture sequence by putting one texture after another on a mesh's material.
 * onStart picks coef and the material, init sizes the array with coef, and load requests pictures
 * from the id and total that init stored, so the calls go in that order. Once enough pictures are
 * in, ready passes between onFixedStep, which clears it and starts a delay, and showNext, which
 * sets it again. The disposed flag ends both loading and playback.
 */
#include "decorations/animation_test.h"

#include <algorithm>
#include <string>

#include "core/content_records.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/ui/mesh_renderer.h"

namespace sw::decorations {

namespace {
// What a material shows once its pictures are released.
TexturePtr transparentTexture() {
  // One texture is made on the first call and shared by every disposed player.
  static const TexturePtr t = [] {
    auto made = std::make_shared<Texture>(1, 1);
    made->name = "transparent";
    return made;
  }();
  return t;
}
}  // namespace

void AnimationTest::onStart() {
  if (core::SharedObject::characterNumber() == 2) coef = 4;
  auto* renderer = node().getComponent<ui::MeshRenderer>();
  if (!renderer) {
    log::error("AnimationTest ", node().path(), ": no mesh renderer on its object; nothing will show");
    return;
  }
  if (!renderer->material) renderer->material = ui::Material::create(nullptr);
  mat = renderer->material;
}

void AnimationTest::show(const TexturePtr& texture) {
  if (mat && texture) mat->mainTexture = texture;
}

void AnimationTest::init(int nbTextures, int id) {
  idAlias = id;
  totalTextures = nbTextures;
  // The count is held at 0 or more, as a negative one would turn into a huge size_t.
  texturesArray.assign(size_t(std::max(0, nbTextures / coef)), nullptr);
  arrayMade_ = true;
  const std::string name = core::paths::frameName(id, 1);
  node().setName(name);
  auto* tools = core::Tools::Instance();
  if (!tools) {
    log::error("AnimationTest ", node().path(), ": no services object to load ", name);
    return;
  }
  tools->loadResourceTexture(core::paths::frameSequence(id, 1), 4, 4,
                             whileAlive([](AnimationTest* self, const TexturePtr& tex) {
                               AnimationTest* me = self;
                               if (!me || me->disposed) return;
                               me->show(tex);
                             }));
}

void AnimationTest::load() {
  if (totalTextures - 2 * coef < 2) return;
  auto* tools = core::Tools::Instance();
  if (!tools) {
    log::error("AnimationTest ", node().path(), ": no services object to load the sequence");
    return;
  }
  // With 60 pictures and coef 2 the numbers run 1, 3, 5 up to 55, so 28 requests go out for an
  // array of 30 entries.
  for (int n = 1; n < totalTextures - 2 * coef; n += coef) {
    tools->loadResourceTexture(core::paths::frameSequence(idAlias, n), 4, 4,
                               whileAlive([](AnimationTest* self, TexturePtr tex) {
                                 if (AnimationTest* me = self) me->pictureArrived(std::move(tex));
                               }));
  }
}

void AnimationTest::pictureArrived(TexturePtr tex) {
  // Pictures that arrive after dispose are not kept.
  if (disposed) return;
  const int index = arrivals_;
  if (index >= 0 && size_t(index) < texturesArray.size()) texturesArray[size_t(index)] = std::move(tex);
  // For the same 60 pictures lastEntry is 30 - 4 = 26, so playback can begin at the 27th arrival.
  if (index >= lastEntry()) ready = true;
  ++arrivals_;
}

void AnimationTest::onFixedStep(float) {
  if (!ready || disposed || _playNb >= _playMax) return;
  // Without this, each fixed step during the wait would start another delay.
  ready = false;
  auto next = whileAlive([](AnimationTest* self) {
    if (AnimationTest* me = self) me->showNext();
  });
  core::delayFor(*this, stepDelay(), next);
}

void AnimationTest::showNext() {
  // A delayed call that outlived dispose never shows a released picture.
  if (disposed) return;
  // An index outside the array gives null, which show ignores, so the picture before it stays up.
  const auto at = [this](int i) {
    return i >= 0 && size_t(i) < texturesArray.size() ? texturesArray[size_t(i)] : nullptr;
  };
  show(at(idTexture));
  if (idTexture < lastEntry()) {
    ++idTexture;
  } else {
    // Entry 0 replaces the last entry within this same call, so the player rests on its first
    // picture when _playNb reaches _playMax.
    idTexture = 0;
    ++_playNb;
    show(at(0));
  }
  ready = true;
}

void AnimationTest::dispose() {
  // Before init there is nothing to release, and disposed stays false, so a later init and load
  // still work.
  if (!arrayMade_) return;
  // The pictures go from the scene's cache too, so that they are freed now rather than with the scene.
  auto& assets = core::SceneAssets::of(scene());
  for (auto& t : texturesArray) {
    assets.release(t);
    t.reset();
  }
  disposed = true;
  if (mat) mat->mainTexture = transparentTexture();
}

void AnimationTest::visitFields(FieldVisitor& v) {
  v.field("ready", ready);
  v.field("idTexture", idTexture);
  v.field("idAlias", idAlias);
  v.field("totalTextures", totalTextures);
  v.field("disposed", disposed);
  v.field("_playNb", _playNb);
  v.field("_playMax", _playMax);
  v.field("coef", coef);
}

void AnimationTest::describe(FieldSink& out) const {
  out.field("loaded", int64_t(std::count_if(texturesArray.begin(), texturesArray.end(),
                                            [](const TexturePtr& t) { return t != nullptr; })));
  out.field("mainTexture",
            mat && mat->mainTexture ? std::string_view(mat->mainTexture->name) : std::string_view());
}

}  // namespace sw::decorations
