// A frame-by-frame texture player: loads every second (every fourth with two characters) picture of a
// numbered PNG sequence and plays them on its object's mesh by swapping its material's main texture, one
// picture per fixed step plus a short delay, for 30 plays.
#pragma once
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/texture.h"
#include "platform/ui/material.h"

namespace sw::decorations {

class AnimationTest : public Behaviour<AnimationTest> {
 public:
  SW_COMPONENT(AnimationTest)

  // The material of the object's mesh renderer, whose main texture is swapped.
  ui::MaterialPtr mat;
  // The loaded pictures, in the order they arrived; totalTextures / coef entries once init has run.
  std::vector<TexturePtr> texturesArray;
  bool ready = false;
  int idTexture = 0;
  // The sequence id: folder name and file-name prefix.
  int idAlias = 0;
  int totalTextures = 0;
  bool disposed = false;
  int _playNb = 0;
  int _playMax = 30;
  int coef = 2;

  // Prepares a sequence of nbTextures pictures of sequence id and shows its first picture.
  void init(int nbTextures, int id);
  // Requests the pictures that the loop plays.
  void load();
  // Releases the loaded pictures and stops playback; the material then shows a transparent texture.
  void dispose();

  // One of the pictures requested by load has arrived: stored at the arrival counter, so pictures play in
  // the order they arrive.
  void pictureArrived(TexturePtr texture);

  // The last entry the loop shows: totalTextures / coef - 2 x coef.
  int lastEntry() const { return totalTextures / coef - 2 * coef; }
  // The wait after a fixed step before the next picture shows, seconds.
  // (coef / 2) is an integer division on purpose: 1 step of 0.0175 s with coef 2, 2 with coef 4.
  float stepDelay() const { return float(coef / 2) * 0.0175f; }  // NOLINT(bugprone-integer-division)

  void visitFields(FieldVisitor& v) override;
  void describe(FieldSink& out) const override;

 protected:
  void onStart() override;
  void onFixedStep(float step) override;

 private:
  void show(const TexturePtr& texture);
  void showNext();
  bool arrayMade_ = false;
  // Numbers the arrivals of the pictures requested by load.
  int arrivals_ = 0;
};

}  // namespace sw::decorations
