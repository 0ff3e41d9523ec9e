/*
 * Builds clips from keyed tracks and plays them by writing interpolated values to nodes. The typed
 * builder methods pack their values into four floats and hand them to track(), whose sorting both
 * sampling and the clip's length rely on. Each frame the player advances its time, wraps or clamps
 * it to the clip's length, then samples every track. While a clip is set its targets are rewritten
 * every frame, even after a clip that does not loop has ended.
 */
#include "platform/ui/keyframe_player.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/field_visitor.h"
#include "platform/engine/node.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite_renderer.h"

namespace sw::ui {

std::array<float, 4> KeyTrack::sample(float time) const {
  if (keys.empty()) return {};
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Finds the first key later than time; the early returns above ensure that a key precedes it.
  auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float span = b.time - a.time;
  // With keys of 1 at 0 s and 1.1 at 0.5 s, time 0.25 gives f = 0.5 and a value of 1.05.
  float f = span > 0 ? (time - a.time) / span : 1;
  std::array<float, 4> out{};
  for (size_t i = 0; i < 4; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * f;
  return out;
}

float KeyframeClip::length() const {
  float end = 0;
  for (auto& t : tracks_)
    if (!t.keys.empty()) end = std::max(end, t.keys.back().time);
  return end;
}

KeyframeClip& KeyframeClip::track(KeyTrack t) {
  // The sort is stable, so keys sharing a time keep their given order and form a jump: the value
  // approaches the first and continues from the last.
  std::stable_sort(t.keys.begin(), t.keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  tracks_.push_back(std::move(t));
  return *this;
}

namespace {
KeyTrack vectorTrack(std::string path, KeyedProperty p, const std::vector<std::pair<float, Vec3>>& keys) {
  KeyTrack t{std::move(path), p, {}};
  for (auto& [time, v] : keys) t.keys.push_back({time, {v.x, v.y, v.z, 0}});
  return t;
}
KeyTrack scalarTrack(std::string path, KeyedProperty p, const std::vector<std::pair<float, float>>& keys) {
  KeyTrack t{std::move(path), p, {}};
  for (auto& [time, v] : keys) t.keys.push_back({time, {v, 0, 0, 0}});
  return t;
}
}  // namespace

KeyframeClip& KeyframeClip::position(std::string path, const std::vector<std::pair<float, Vec3>>& keys) {
  return track(vectorTrack(std::move(path), KeyedProperty::Position, keys));
}
KeyframeClip& KeyframeClip::scale(std::string path, const std::vector<std::pair<float, Vec3>>& keys) {
  return track(vectorTrack(std::move(path), KeyedProperty::Scale, keys));
}
KeyframeClip& KeyframeClip::rotation(std::string path, const std::vector<std::pair<float, float>>& keys) {
  return track(scalarTrack(std::move(path), KeyedProperty::Rotation, keys));
}
KeyframeClip& KeyframeClip::alpha(std::string path, const std::vector<std::pair<float, float>>& keys) {
  return track(scalarTrack(std::move(path), KeyedProperty::Alpha, keys));
}
KeyframeClip& KeyframeClip::color(std::string path, const std::vector<std::pair<float, Color>>& keys) {
  KeyTrack t{std::move(path), KeyedProperty::Color, {}};
  for (auto& [time, c] : keys) t.keys.push_back({time, {c.r, c.g, c.b, c.a}});
  return track(std::move(t));
}

void KeyframePlayer::play(KeyframeClipPtr clip) {
  clip_ = std::move(clip);
  time_ = 0;
  if (clip_) sample(0);
}

// A looping clip counts as playing even at speed 0.
bool KeyframePlayer::playing() const { return clip_ && (clip_->loop() || time_ < clip_->length()); }

void KeyframePlayer::onFrame(float dt) {
  if (!clip_) return;
  float length = clip_->length();
  time_ += dt * speed;
  if (clip_->loop() && length > 0) {
    time_ = std::fmod(time_, length);
    // fmod keeps the sign of the time, so playing backwards needs this shift: -0.5 in a clip of
    // length 2 becomes 1.5.
    if (time_ < 0) time_ += length;
  } else {
    // Looping clips of zero length also come here, which avoids fmod by zero.
    time_ = std::clamp(time_, 0.0f, length);
  }
  sample(time_);
}

void KeyframePlayer::sample(float time) {
  if (!clip_) return;
  for (const KeyTrack& t : clip_->tracks()) {
    Node* n = t.path.empty() ? &node() : node().find(t.path);
    // A track whose node is absent or destroyed is skipped, and the others still play.
    if (!n || n->destroyed()) continue;
    auto v = t.sample(time);
    switch (t.property) {
      case KeyedProperty::Position:
        n->setLocalPosition({v[0], v[1], v[2]});
        break;
      case KeyedProperty::Scale:
        n->setLocalScale({v[0], v[1], v[2]});
        break;
      case KeyedProperty::Rotation:
        n->setLocalEulerZ(v[0]);
        break;
      case KeyedProperty::Alpha:
        // A graphic takes precedence; the sprite renderer is written only when the node has none.
        if (auto* g = n->getComponent<Graphic>())
          g->setAlpha(v[0]);
        else if (auto* s = n->getComponent<SpriteRenderer>())
          s->color.a = v[0];
        break;
      case KeyedProperty::Color: {
        Color c{v[0], v[1], v[2], v[3]};
        if (auto* g = n->getComponent<Graphic>())
          g->color = c;
        else if (auto* s = n->getComponent<SpriteRenderer>())
          s->color = c;
        break;
      }
    }
  }
}

void KeyframePlayer::visitFields(FieldVisitor& v) { v.field("speed", speed); }

void KeyframePlayer::describe(FieldSink& out) const {
  out.field("clip", clip_ ? std::string_view(clip_->name()) : std::string_view());
  out.field("time", time_);
  out.field("playing", playing());
}

}  // namespace sw::ui
