/*
 * Follows the narration by polling the story's playback position, with no clock of its own.
 * onStart() needs both the timings and the story text; without either, timing_ is empty and
 * onFrame() returns at once, with the frame left hidden. Otherwise onFrame() turns the position
 * into a sentence index and calls show() only when it changes, so text is cut and laid out once
 * per sentence.
 */
#include "listening/narration_caption.h"

#include <algorithm>

#include "core/content_records.h"
#include "core/scene_assets.h"
#include "core/shared_object.h"
#include "listening/ecoute_page_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"
#include "platform/json/json.h"

namespace sw::listening {

void NarrationCaption::onStart() {
  if (frame) frame->setActive(false);
  const int assetId = core::SharedObject::currentAssetId();
  timing_ = core::loadStoryTiming(scene(), assetId);
  if (!timing_) return;
  // The sentences are cut from the story text the timing file indexes.
  const std::string path = core::paths::story(assetId);
  auto text = core::SceneAssets::of(scene()).text(path);
  auto doc = text ? parseJson(*text, path) : std::nullopt;
  if (!doc || !doc->is_object() || !doc->contains("texte") || !(*doc)["texte"].is_string()) {
    log::warn("NarrationCaption: ", path, " has no story text; no caption");
    // Dropping the timings is what turns the caption off: onFrame() tests them first.
    timing_.reset();
    return;
  }
  story_ = (*doc)["texte"].get<std::string>();
}

void NarrationCaption::onFrame(float) {
  if (!timing_ || !page) return;
  const audio::AudioSource* source = page->storySource();
  if (!source || !source->clip()) return;
  const int index = timing_->sentenceAt(source->position());
  if (index != sentence_) show(index);
}

void NarrationCaption::show(int index) {
  // Stored even when out of range, so an index with no sentence hides the frame once, not on every
  // frame.
  sentence_ = index;
  if (index < 0 || size_t(index) >= timing_->spans().size()) {
    shown_.clear();
    if (frame) frame->setActive(false);
    return;
  }
  const core::SentenceSpan& span = timing_->spans()[size_t(index)];
  shown_ = core::storyCharacters(story_, span.from, span.to);
  if (!caption) return;
  // Plain text: a sentence's characters are shown as they are, never read as tags.
  caption->richText = false;
  caption->setText(shown_);
  // From 56 down to 40 the sizes tried are 56, 52, 48, 44 and 40. Starting at 50, the fourth try
  // is 38 raised to 40; text still too long keeps that last size.
  for (float size = fontSize;; size -= 4) {
    caption->fontSize = std::max(size, minFontSize);
    auto laid = caption->layout();
    if (!laid || int(laid->lines.size()) <= maxLines || size <= minFontSize) break;
  }
  if (frame) frame->setActive(true);
}

void NarrationCaption::visitFields(FieldVisitor& v) {
  v.field("page", page);
  v.field("frame", frame);
  v.field("caption", caption);
  v.field("fontSize", fontSize);
  v.field("minFontSize", minFontSize);
  v.field("maxLines", maxLines);
}

void NarrationCaption::describe(FieldSink& out) const {
  out.field("timed", timing_.has_value());
  out.field("sentence", sentence_);
  out.field("shown", shown_);
}

}  // namespace sw::listening
