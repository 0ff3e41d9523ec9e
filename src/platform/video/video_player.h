// The video player: a component that decodes a video file in step with game time into a texture that the
// renderer draws. Play, pause, stop (back to the start), looping. The video's own sound is not played.
#pragma once
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/texture.h"

namespace sw::video {

class VideoDecoder;

class VideoPlayer : public Behaviour<VideoPlayer> {
 public:
  SW_COMPONENT(VideoPlayer)

  // How players open their files. Synchronously (the default): setFile opens the file and shows its first
  // picture. In the background (the application): setFile hands the opening (and the loading of FFmpeg)
  // to a worker thread, from the player's second frame step (so that it does not weigh on the page's first
  // frame), and the player shows black until the video is open, its clock running; what needs
  // the video (length, isOpen, stop, a snapshot) waits for it. A deterministic run takes the opened video
  // exactly when it has played kOpenWait seconds (waiting if need be), so the same script gives the same
  // pictures; a real-time run shows the video as soon as it is open.
  enum class Opening { Synchronous, Background, BackgroundDeterministic };
  static void setOpening(Opening opening);
  static constexpr double kOpenWait = 0.25;

  VideoPlayer();
  // A copy (template instantiation) takes the file and the settings, with a texture of its own.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  // Opens the video file; a missing or undecodable file leaves the player black, with a log line.
  void setFile(std::string path);
  const std::string& file() const { return file_; }
  bool isLooping() const { return looping_; }
  void setLooping(bool looping) { looping_ = looping; }
  bool playOnStart() const { return playOnStart_; }
  void setPlayOnStart(bool play) { playOnStart_ = play; }

  // Plays from where the video stands (from the start after stop() or the end).
  void play();
  // Holds the picture and the time.
  void pause();
  // Stops and goes back to the start, showing the first picture.
  void stop();
  bool isPlaying() const { return playing_; }
  bool isOpen() const;

  // Seconds from the start of the video.
  double time() const { return time_; }
  // Seconds; 0 when no video is open.
  double length() const;
  // The picture shown: never null; black until the first frame (and for a video that cannot be opened).
  const TexturePtr& texture() const { return texture_; }

  void describe(FieldSink& sink) const override;

 protected:
  void onStart() override;
  void onFrame(float dt) override;

 private:
  // Shows the last frame whose time is not after `at`, decoding what lies before it.
  void present(double at);
  // One log line when the pictures end well before the length the file gives.
  void reportCutShort();
  // Takes the decoder once the background opening is done (waiting for it if asked); false while it is
  // still opening.
  bool adopt(bool wait);
  void beginOpening();
  void finishOpening(std::unique_ptr<VideoDecoder> decoder, const std::string& error);
  void showBlack(int width, int height);
  void rewind();

  std::string file_;
  bool looping_ = true;
  bool playOnStart_ = false;
  // Whether a picture was decoded since the file was opened, and whether a file cut short was said.
  bool framesDecoded_ = false;
  bool reportedCutShort_ = false;
  bool playing_ = false;
  double time_ = 0;
  TexturePtr texture_;
  std::unique_ptr<VideoDecoder> decoder_;
  struct Opened {
    std::unique_ptr<VideoDecoder> decoder;
    std::string error;
  };
  std::future<Opened> opening_;
  // A file set in the background modes whose opening has not begun yet (see setFile).
  bool deferred_ = false;
  int framesBeforeOpening_ = 0;
  // The frame decoded ahead of time_, if any; `ahead_` is false when the stream has ended.
  bool ahead_ = false;
  bool ended_ = false;
  int64_t framesShown_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace sw::video
