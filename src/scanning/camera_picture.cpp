#include "scanning/camera_picture.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace sw::scanning {

void CameraPicture::onFrame(float) {
  if (!tracker || !picture) return;
  const TexturePtr& tex = tracker->cameraTexture();
  if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
  const ui::Sprite* shown = picture->sprite.get();
  if (!shown || shown->texture != tex || shown->width != float(tex->width()) ||
      shown->height != float(tex->height())) {
    auto sprite = std::make_shared<ui::Sprite>();
    sprite->texture = tex;
    sprite->width = float(tex->width());
    sprite->height = float(tex->height());
    sprite->name = "camera";
    if (backdrop) {
      backdrop->sprite = sprite;
      backdrop->color = backdropColor;
    }
    picture->sprite = std::move(sprite);
    picture->color = Color::white();
  }
  ui::Canvas* canvas = ui::Canvas::of(node());
  if (!canvas) return;
  Vec2 size = canvas->size();
  float tw = float(tex->width()), th = float(tex->height());
  // Cover: the picture fills the canvas, its overflow is cut off the screen.
  pixelScale_ = std::max(size.x / tw, size.y / th);
  if (backdrop) {
    ui::RectTransform& back = ui::rectOf(backdrop->node());
    back.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    back.setSizeDelta({tw * pixelScale_ * backdropOverscan, th * pixelScale_ * backdropOverscan});
  }
  const ar::CameraIntrinsics& k = tracker->intrinsics();
  double fx = k.width > 0 ? k.fx * tw / double(k.width) : k.fx;
  frameWidth_ = float(fx / frameDistance) * pixelScale_;
  // On a screen much taller than the picture, covering it would enlarge a target at the frame's distance
  // past the widest frame: the picture is shown smaller instead (the wall colour above and below it, never
  // less than the whole picture), so that the frame still outlines the target as the camera shows it.
  const float widest = size.x * maxFrameShare;
  const float wanted = frameWidth_ * (1 + frameMargin);
  if (wanted > widest) {
    float shrink = std::max(widest / wanted, std::min(size.x / tw, size.y / th) / pixelScale_);
    pixelScale_ *= shrink;
    frameWidth_ *= shrink;
  }
  ui::RectTransform& rect = ui::rectOf(node());
  rect.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rect.setSizeDelta({tw * pixelScale_, th * pixelScale_});
  float framed = std::min(frameWidth_ * (1 + frameMargin), widest);
  if (frameArea) ui::rectOf(*frameArea.get()).setSizeDelta({framed, framed});
  float unit = framed / frameWorldUnits;
  for (auto& w : frameWorlds)
    if (Node* n = w.get()) n->setLocalScale({unit, unit, 1});
  if (frame) {
    float w = framed / frameScale;
    ui::rectOf(*frame.get()).setSizeDelta({w, w});
  }
}

void CameraPicture::visitFields(FieldVisitor& v) {
  v.field("picture", picture);
  v.field("backdrop", backdrop);
  v.field("backdropOverscan", backdropOverscan);
  v.field("frameArea", frameArea);
  v.field("frame", frame);
  v.field("frameWorlds", frameWorlds);
  v.field("frameWorldUnits", frameWorldUnits);
  v.field("frameDistance", frameDistance);
  v.field("frameScale", frameScale);
  v.field("frameMargin", frameMargin);
  v.field("maxFrameShare", maxFrameShare);
}

}  // namespace sw::scanning
