/*
 * Runs a word bubble from measuring to placing, colouring and sound. Start launches a routine that
 * waits for a positive width, which comes from the per-frame measurement or from a forced size; it
 * then sizes the shapes, sets the head beside them and calls the placing callback. That callback
 * must be registered before the width is known, because the routine looks for it once. Both colour
 * setters end in the same ink choice, so they may be called in either order.
 */
#include "decorations/word_script.h"

#include <cmath>

#include "core/content_records.h"
#include "core/palette.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/text/text_engine.h"
#include "platform/tween/node_tweens.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tweens.h"

namespace sw::decorations {

void wordScript::setHead(ui::SpritePtr sprite) {
  if (!head) return;
  if (sprite) {
    head->sprite = std::move(sprite);
    head->node().setActive(true);
  } else {
    head->node().setActive(false);
  }
}

void wordScript::onStart() {
  audioSource = node().addComponent<audio::AudioSource>();
  audioSource->setPlayOnStart(false);
  if (text) text->setText(content);
  scene().startRoutine(setWitdh(), &node());

  auto& random = engine().random();
  float r = random.range(-5.0f, 5.0f);
  // Keeps the tilt visible: a draw of -0.4 becomes 1, while -3 stays as it is.
  if (std::fabs(r) <= 1) r = 1;
  randomInstance = r;
  if (auto* shared = core::SharedObject::Instance()) {
    try {
      color = shared->themeColor();
    } catch (const std::out_of_range&) {
      log::warn("wordScript ", node().path(), ": theme colour ", core::SharedObject::themeColorId(),
                " is not in the table");
    }
  }
  bgColor_ = color;
  applyInk();
  if (!bg) return;
  bg->renewMaterial();
  float m = decalBackgroundMarge;
  float dx = random.range(-m, m);
  float dy = random.range(-m, m);
  bg->node().setLocalPosition({dx, dy, 0});
  angle = r;
  ui::materialColorTo(bg.get(), color.withAlpha(1), 0);
  if (rotateBackground) bg->node().setLocalRotation(bg->node().localRotation() * Quat::fromEulerZ(angle));
}

void wordScript::onFrame(float dt) {
  // A forced bubble keeps still, and its width is the one given to forceSize.
  if (sizeForsed) return;
  // Zero means not measured yet, so a font that still lacks the characters is asked again on the
  // next frame.
  if (width == 0 && text) width = GetSizeOfWord(*text.get(), content);
  scale += backgroundSpeed * dt;
  // The absolute value keeps each factor between 0.98 and 1.13; at phase 0, x is 0.98 and y is
  // 1.13.
  if (bg)
    bg->node().setLocalScale({std::fabs(std::sin(0.55f * scale) * 0.15f) + 0.98f,
                              std::fabs(std::cos(0.55f * scale) * 0.15f) + 0.98f, 1});
}

float wordScript::GetSizeOfWord(const ui::Text& label, const std::string& word) {
  return text::TextEngine::shared().advanceOf(word, label.font, label.fontSize);
}

float wordScript::sizeScale() const {
  // Written as a negated test so that a zero, negative or NaN font size also gives 1.
  if (sizeForsed || !text || !(text->fontSize > 0)) return 1;
  return text->fontSize / core::story::kReferenceTextSize;
}

void wordScript::sizeShapes() {
  const float k = sizeScale();
  if (!sizeForsed) height = kDefaultHeight * k;
  // The measured width already follows the label's font size, so only the padding is scaled. At k
  // = 0.5 the height and padding halve and the width is used as it is.
  Vec2 size{width + kBubblePadding * k, height};
  if (circle) ui::rectOf(circle->node()).setSize(size);
  if (bg) ui::rectOf(bg->node()).setSize(size);
}

Routine wordScript::setWitdh() {
  while (width <= 0) co_await nextFrame();
  sizeShapes();
  if (head && circle) {
    const float k = sizeScale();
    ui::RectTransform& headRect = ui::rectOf(head->node());
    // Scaled before its width is read, since the offset below needs the head's final width.
    if (k != 1) headRect.setSize(headRect.size() * k);
    Vec3 c = circle->node().worldPosition();
    float headWidth = headRect.size().x;
    head->node().setWorldPosition({c.x - core::story::headCentreOffset(width, headWidth, k), c.y, c.z});
  }
  if (_callBack && !placed_) {
    // Raised before the call, so placed() is already true for code running inside the callback.
    placed_ = true;
    _callBack(width, &node(), localX, localY, pos);
  }
}

void wordScript::forceSize(float w, float h) {
  width = w;
  height = h > 0 ? h : kDefaultHeight;
  // Set first: a forced size is taken as given, not scaled with the label's font.
  sizeForsed = true;
  sizeShapes();
}

namespace {
// Undoes the sRGB curve, because the luminance weights apply to linear light.
float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float luminance(Color c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }
}  // namespace

float wordScript::contrast(Color a, Color b) {
  float la = luminance(a), lb = luminance(b);
  // Larger over smaller makes the argument order irrelevant. The 0.05 keeps the divisor above
  // zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color wordScript::readableInk(Color wanted, Color background) {
  if (contrast(wanted, background) >= kMinContrast) return wanted;
  const Color dark = core::SharedObject::hexToRgb(core::palette::kInk);
  const Color white = Color::white();
  Color first = contrast(dark, background) >= contrast(white, background) ? dark : white;
  // On a background of luminance 0.2, white reaches only 1.05 / 0.25 = 4.2. If the dark grey falls
  // short too, black is used and gives 0.25 / 0.05 = 5.
  if (contrast(first, background) >= kMinContrast) return first.withAlpha(wanted.a);
  // Between the two a mid colour leaves only black: it reaches 4.58 wherever white does not.
  return Color{0, 0, 0, wanted.a};
}

void wordScript::changeColor(Color c) {
  if (circle) circle->color = c;
  // Keeps the colour as asked, not as corrected, so a later bubble colour can bring it back.
  ink_ = c;
  applyInk();
}

void wordScript::applyInk() {
  // Until changeColor is first called there is no ink, and the label keeps the colour it already
  // has.
  if (text && ink_) text->color = readableInk(*ink_, bgColor_.withAlpha(1));
}

void wordScript::changeBgColor(Color c) {
  bgColor_ = c;
  applyInk();
  if (!bg) return;
  bg->renewMaterial();
  ui::materialColorTo(bg.get(), c, 0);
}

void wordScript::onDown() {
  // onUp returns to this scale, so it has to be taken before the swelling starts.
  initScale = node().localScale();
  anim::scaleTo(&node(), initScale + Vec3{0.1f, 0.1f, 0.1f}, 0.3f).setEase(Ease::OutBack);
}

void wordScript::onUp() { anim::scaleTo(&node(), initScale, 0.3f).setEase(Ease::OutBack); }

void wordScript::onClick() {
  log::info("Sound actionId:", actionId);
  core::Tools* tools = core::Tools::Instance();
  if (tools) {
    tools->loadResourceAudio(
        core::paths::effect(actionId),
        whileAlive([](wordScript* self, const audio::AudioClipPtr& clip, bool) { self->playLoaded(clip); }),
        false);
    tools->trackGAEvent("Bouton", "Mots interactifs");
  } else {
    log::warn("wordScript ", node().path(), ": no services object for the sound ", actionId);
  }
  // Outside the branch above, so the listener hears of the tap even when no sound could be
  // requested.
  if (_onClickSoundCallBack) _onClickSoundCallBack(this);
}

void wordScript::playLoaded(const audio::AudioClipPtr& clip) {
  audio::AudioSource* source = audioSource.get();
  if (!source) return;
  // A fade still running would take the new sound down with it.
  fade_.kill();
  source->setClip(clip);
  Watch<audio::AudioSource> w(source);
  // Puts the volume back to 1, because an earlier soundFadeOut may have left it at or near 0. The
  // tween holds a Watch, not the raw pointer, so it does nothing once the source is gone.
  anim::floatTo(
      &node(), [w] { return w ? w->volume() : 0.0f; },
      [w](float v) {
        if (w) w->setVolume(v);
      },
      1.0f, 0);
  source->setLoop(false);
  source->play();
  log::info("clip:", clip ? clip->name() : std::string("none"));
}

void wordScript::soundFadeOut() {
  audio::AudioSource* source = audioSource.get();
  if (!source) return;
  Watch<audio::AudioSource> w(source);
  // The handle is kept so that playLoaded can stop this fade. Only the volume falls, over 2 s; the
  // source itself is not stopped.
  fade_ = anim::floatTo(
      &node(), [w] { return w ? w->volume() : 0.0f; },
      [w](float v) {
        if (w) w->setVolume(v);
      },
      0.0f, 2.0f);
}

void wordScript::onPdfLinkClick() {
  if (_onClickCallBack) _onClickCallBack();
}

// The callbacks, the fade and the ink state are not visited. The visited color is the one settled
// at start, which changeBgColor leaves as it was.
void wordScript::visitFields(FieldVisitor& v) {
  v.field("bg", bg);
  v.field("circle", circle);
  v.field("text", text);
  v.field("head", head);
  v.field("content", content);
  v.field("decalBackgroundMarge", decalBackgroundMarge);
  v.field("backgroundSpeed", backgroundSpeed);
  v.field("rotateBackground", rotateBackground);
  v.field("color", color);
  v.field("randomInstance", randomInstance);
  v.field("angle", angle);
  v.field("scale", scale);
  v.field("initScale", initScale);
  v.field("width", width);
  v.field("height", height);
  v.field("sizeForsed", sizeForsed);
  v.field("actionId", actionId);
  v.field("localX", localX);
  v.field("localY", localY);
  v.field("pos", pos);
  v.field("audioSource", audioSource);
}

}  // namespace sw::decorations
