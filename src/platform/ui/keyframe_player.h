// Keyframe animation: clips of keyed properties (local position, scale, rotation, alpha, colour) of a node
// and of nodes below it, declared in code, and the component that plays one at a playback speed.
//
//   auto wave = std::make_shared<KeyframeClip>("titleWave");
//   wave->scale("", {{0, {1, 1, 1}}, {0.5f, {1.1f, 1.1f, 1}}, {1, {1, 1, 1}}})
//       .rotation("word", {{0, -4}, {1, 4}, {2, -4}});
//   word->addComponent<KeyframePlayer>()->play(wave);
#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::ui {

enum class KeyedProperty {
  Position,  // local position (x, y, z)
  Scale,     // local scale (x, y, z)
  Rotation,  // degrees about the screen's depth axis
  Alpha,     // alpha of the node's image, label or sprite
  Color,     // colour of the node's image, label or sprite, alpha included
};

struct Keyframe {
  float time = 0;
  // As many values as the property has (3, 1 or 4); the rest unused.
  std::array<float, 4> value{};
};

// The keys of one property of one node, the node named by its path below the player's node ("" for the
// player's own node). Between keys values are interpolated linearly; before the first and after the last,
// the nearest key holds.
struct KeyTrack {
  std::string path;
  KeyedProperty property = KeyedProperty::Position;
  std::vector<Keyframe> keys;

  std::array<float, 4> sample(float time) const;
};

class KeyframeClip {
 public:
  explicit KeyframeClip(std::string name, bool loop = true) : name_(std::move(name)), loop_(loop) {}

  const std::string& name() const { return name_; }
  // A looping clip starts again at its end; another one holds its last keys.
  bool loop() const { return loop_; }
  // Seconds: the time of the latest key of any track.
  float length() const;
  const std::vector<KeyTrack>& tracks() const { return tracks_; }

  // Adds a track; keys are (time, value) in any order.
  KeyframeClip& position(std::string path, const std::vector<std::pair<float, Vec3>>& keys);
  KeyframeClip& scale(std::string path, const std::vector<std::pair<float, Vec3>>& keys);
  KeyframeClip& rotation(std::string path, const std::vector<std::pair<float, float>>& keys);
  KeyframeClip& alpha(std::string path, const std::vector<std::pair<float, float>>& keys);
  KeyframeClip& color(std::string path, const std::vector<std::pair<float, Color>>& keys);
  KeyframeClip& track(KeyTrack track);

 private:
  std::string name_;
  bool loop_;
  std::vector<KeyTrack> tracks_;
};
using KeyframeClipPtr = std::shared_ptr<const KeyframeClip>;

// Plays a clip on its node: every frame the clip's time advances by the frame time times speed, and every
// track writes its value. Without a clip it leaves the nodes alone.
class KeyframePlayer : public Behaviour<KeyframePlayer> {
 public:
  SW_COMPONENT(KeyframePlayer)

  // Playback speed: 1 is the clip's own pace, 10 ten times faster, 0 holds.
  float speed = 1;

  // Plays clip from its start (writing its first pose at once); none stops and leaves the nodes as they are.
  void play(KeyframeClipPtr clip);
  const KeyframeClipPtr& clip() const { return clip_; }
  // Seconds into the clip (within its length for a looping clip).
  float time() const { return time_; }
  // False once a clip that does not loop has reached its end, or without a clip.
  bool playing() const;
  // Writes the clip's values at that time.
  void sample(float time);

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onFrame(float dt) override;

 private:
  KeyframeClipPtr clip_;
  float time_ = 0;
};

}  // namespace sw::ui
