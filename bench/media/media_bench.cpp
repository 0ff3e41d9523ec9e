// Media benchmarks: MP3 decoding speed in seconds of audio per second, the memory a ten-minute narration
// holds while it plays, the cost of seeking and mixing a streamed story, and background video playback.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/video/video_player.h"

namespace {

using namespace sw::audio;

std::string narration(int which) {
  return std::string(SW_BENCH_MEDIA) + (which == 0 ? "/narration_mono.mp3" : "/narration_stereo.mp3");
}

bool haveNarration(benchmark::State& state, int which) {
  if (std::filesystem::exists(narration(which))) return true;
  state.SkipWithError("narration not generated (ffmpeg missing at build)");
  return false;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Heap in use, in bytes (small blocks and mapped large ones).
double heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return double(m.uordblks) + double(m.hblkhd);
}

// Whole decode of a ten-minute narration; arg 0 mono 22.05 kHz 64 kbit/s, arg 1 stereo 44.1 kHz 128 kbit/s.
void BM_DecodeWhole(benchmark::State& state) {
  int which = int(state.range(0));
  if (!haveNarration(state, which)) return;
  std::string bytes = readAll(narration(which));
  double seconds = 0;
  for (auto _ : state) {
    auto clip = AudioClip::decode(bytes, "narration", {-1});
    seconds += clip->exactLength();
    benchmark::DoNotOptimize(clip->samples().data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Measuring a narration (what loading a long clip costs before it can play).
void BM_LoadStreamed(benchmark::State& state) {
  int which = int(state.range(0));
  if (!haveNarration(state, which)) return;
  for (auto _ : state) {
    auto clip = AudioClip::load(narration(which));
    benchmark::DoNotOptimize(clip->frames());
  }
}
BENCHMARK(BM_LoadStreamed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Memory held by a ten-minute narration: the clip itself, and the clip with a source playing it, streamed
// from its file, streamed from memory, and (for comparison) fully decoded.
void BM_NarrationMemory(benchmark::State& state) {
  int which = int(state.range(0));
  int how = int(state.range(1));  // 0 file stream, 1 memory stream, 2 decoded
  if (!haveNarration(state, which)) return;
  sw::log::setMinLevel(sw::log::Level::Warn);
  double clipBytes = 0, playingBytes = 0;
  for (auto _ : state) {
    double before = heapInUse();
    AudioClipPtr clip = how == 0   ? AudioClip::load(narration(which))
                        : how == 1 ? AudioClip::decode(readAll(narration(which)), "narration")
                                   : AudioClip::load(narration(which), {-1});
    clipBytes = double(clip->memoryBytes());
    sw::Engine engine;
    engine.registerScene(0, "listen", [](sw::Scene&) {});
    engine.loadScene(0);
    auto* mixer = installAudioMixer(engine);
    auto* source = engine.activeScene()->createNode("page")->addComponent<AudioSource>();
    source->setClip(clip);
    source->play();
    source->setPosition(300);
    for (int i = 0; i < 60; ++i) mixer->advance(1.0 / 60);
    // Everything the narration holds while it plays: clip, decoder, window of samples, engine and mixer.
    playingBytes = heapInUse() - before;
    benchmark::DoNotOptimize(source->position());
  }
  state.counters["clip_MB"] = clipBytes / 1e6;
  state.counters["heap_playing_MB"] = playingBytes / 1e6;
}
BENCHMARK(BM_NarrationMemory)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"stereo", "storage"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Moving the position of a streamed story (dragging on the listening page) and playing a frame from there.
void BM_SeekStreamed(benchmark::State& state) {
  if (!haveNarration(state, 1)) return;
  auto clip = AudioClip::load(narration(1));
  sw::Engine engine;
  engine.registerScene(0, "listen", [](sw::Scene&) {});
  engine.loadScene(0);
  auto* mixer = installAudioMixer(engine);
  auto* source = engine.activeScene()->createNode("page")->addComponent<AudioSource>();
  source->setClip(clip);
  source->play();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(0, clip->length() - 1);
  for (auto _ : state) {
    source->setPosition(at(rng));
    mixer->advance(1.0 / 60);
  }
}
BENCHMARK(BM_SeekStreamed)->Unit(benchmark::kMicrosecond);

// Mixing eight playing sources (effects and a streamed story), per second of output.
void BM_MixEightSources(benchmark::State& state) {
  if (!haveNarration(state, 1)) return;
  sw::Engine engine;
  engine.registerScene(0, "read", [](sw::Scene&) {});
  engine.loadScene(0);
  auto* mixer = installAudioMixer(engine);
  auto* node = engine.activeScene()->createNode("page");
  auto story = AudioClip::load(narration(1));
  std::vector<int16_t> effect(22050 * 2, 1000);
  auto effectClip = AudioClip::fromSamples(effect, 22050, 1, "effect");
  for (int i = 0; i < 8; ++i) {
    auto* s = node->addComponent<AudioSource>();
    s->setClip(i == 0 ? story : effectClip);
    s->setLoop(true);
    s->play();
  }
  double seconds = 0;
  for (auto _ : state) {
    mixer->advance(1.0 / 60);
    seconds += 1.0 / 60;
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixEightSources)->Unit(benchmark::kMicrosecond);

// Playing the 540 x 960 background video at 60 frames per second of game time: decoding and conversion
// to the texture, per second of video.
void BM_VideoPlayback(benchmark::State& state) {
  std::string file = std::string(SW_BENCH_MEDIA) + "/background.mp4";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("video not generated (ffmpeg missing at build)");
    return;
  }
  sw::Engine engine;
  engine.registerScene(0, "home", [](sw::Scene&) {});
  engine.loadScene(0);
  auto* player = engine.activeScene()->createNode("video")->addComponent<sw::video::VideoPlayer>();
  player->setFile(file);
  player->setLooping(true);
  player->play();
  double seconds = 0;
  for (auto _ : state) {
    engine.frame(1.0 / 60);
    seconds += 1.0 / 60;
  }
  state.counters["video_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoPlayback)->Unit(benchmark::kMicrosecond);

}  // namespace
