// A small but complete content pack written into a temporary folder, for the validator tests to break.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/content_records.h"
#include "core/narration_length.h"
#include "platform/audio/audio_clip.h"
#include "platform/image/image_codec.h"
#include "platform/json/json.h"
#include "platform/text/rich_text.h"

namespace sw::testing {

// Joins the name to the fixture folder that the build passes in SW_CONTENT_FIXTURES. Nothing is
// opened here, so a wrong name shows up where the path is used: copy() throws when its source does
// not exist.
inline std::string contentFixture(const std::string& name) {
  return std::string(SW_CONTENT_FIXTURES) + "/" + name;
}

// Each instance owns one folder on disk and keeps no copy of what it wrote there. The edit methods
// are const for that reason: they change files, not the object, so a test can break a pack it
// holds by const reference. The folder goes when the object does, so a path taken from dir() must
// not outlive the pack.
class ContentPack {
 public:
  // Story text of every fixture story; "Léon" starts at character 18 and "PLOC" at 26 once the tags are gone.
  // Their pads keep the room of their bubbles (and Léon's head) free, as the pipeline writes them for the
  // fixture's font. The empty lines give it the height of a real story, so that its blob bursts within the
  // scroll.
  static constexpr const char* kTexte =
      "<b>Il était</b> une fois <pad=0.655em 1.002em 0.655em 2.008em>Léon</pad> et "
      "<pad=0.667em 0.997em 0.667em "
      "0.997em>PLOC</pad>.\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
      "\n\n\n\n\n\n\n\n\n\n\nFin de l’histoire.";
  // Words after the text, different in every story, so that each has the length of a real one and no two
  // share a five-word sequence: three-syllable words made from the story's number and the word's.
  static constexpr int kFillerWords = 200;
  // Writes the word's number n in base 70, lowest digit first, one syllable a digit (14 consonants
  // times 5 vowels). Story 1's first word has n = 200: 200 % 70 = 60 gives "va", then 2 gives "bi"
  // and 0 gives "ba", so "vabiba". The highest n for 55 stories is 10999, far below 70 cubed, so
  // no word comes twice.
  static std::string filler(int story) {
    static const char kConsonants[] = "bcfgjkmnprstvz";
    static const char kVowels[] = "aeiou";
    std::string out = "\n\n";
    for (int i = 0; i < kFillerWords; ++i) {
      int n = story * kFillerWords + i;
      for (int s = 0; s < 3; ++s, n /= 70) {
        out += kConsonants[n % 70 / 5];
        out += kVowels[n % 5];
      }
      // A full stop after every twelfth word gives 16 whole sentences. The last eight words have
      // none, and build() gives them a read-along span of their own.
      out += i % 12 == 11 ? ". " : " ";
    }
    return out;
  }
  static std::string texte(int story) { return kTexte + filler(story); }
  // Positions count characters, not bytes: "é" is two bytes in UTF-8 but one position. An edit
  // that puts text before Léon has to move the "pos" of both words by the characters it adds.
  static constexpr int kLeonPos = 18;
  static constexpr int kPlocPos = 26;
  // Frames of each character's animation, all in one atlas. It is also the "animationSize" written
  // to the table, so the highest frame number is 2.
  static constexpr int kFrames = 3;

  ContentPack() {
    static int counter = 0;
    // The process number keeps test programs running side by side apart, and the counter does the
    // same for several packs in one test.
    dir_ = std::filesystem::temp_directory_path() /
           ("sw_content_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A process number can come round again, so a folder left by a run that was killed may bear
    // this name; its files would mix with the new pack's.
    std::filesystem::remove_all(dir_);
    build();
  }
  ~ContentPack() {
    // With an error code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A copy would name the same folder, and the first of the two to be destroyed would delete it
  // under the other.
  ContentPack(const ContentPack&) = delete;
  ContentPack& operator=(const ContentPack&) = delete;

  std::string dir() const { return dir_.string(); }

  static std::string white(int size) {
    std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4, 255);
    auto bytes = image::encodePng(size, size, rgba);
    return std::string(bytes.begin(), bytes.end());
  }
  // A white disk on transparency; soft: alpha falling smoothly from the middle, else a hard edge.
  static std::string disk(int size, bool soft) {
    // Colour stays white in every pixel, the transparent ones too; the loop below writes the alpha
    // byte alone.
    std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4, 255);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Measured from the pixel's centre, which keeps the disk symmetrical: at size 16 the first
        // column is at -0.46875 and the last at +0.46875.
        const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
        // Squared distance over squared radius: 0 in the middle, 1 on the circle that touches the
        // sides. A corner of a 16-pixel picture gives about 1.76, cut to 1, hence alpha 0. Halfway
        // out it is 0.25, where the soft disk has alpha 0.5625 * 255, stored as 143.
        const float d2 = std::min(1.0f, (dx * dx + dy * dy) * 4);
        const float a = soft ? (1 - d2) * (1 - d2) : (d2 < 1 ? 1.0f : 0.0f);
        rgba[(size_t(y) * size + x) * 4 + 3] = uint8_t(a * 255 + 0.5f);
      }
    auto bytes = image::encodePng(size, size, rgba);
    return std::string(bytes.begin(), bytes.end());
  }

  // Makes the folders on the way and replaces a file already there, so build() and the breakages
  // share it. Binary mode keeps picture and sound bytes as they are.
  void write(const std::string& rel, const std::string& bytes) const {
    auto p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void writeJson(const std::string& rel, const Json& doc) const { write(rel, doc.dump(1)); }
  // The source is a full path and the target is relative to the pack. Overwriting has to be asked
  // for: copy_file throws on an existing target otherwise, and the tests copy over files that
  // build() wrote.
  void copy(const std::string& from, const std::string& rel) const {
    auto p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::copy_file(from, p, std::filesystem::copy_options::overwrite_existing);
  }
  // A path that does not exist is no error here, so a misspelt one leaves the pack as it was.
  void remove(const std::string& rel) const { std::filesystem::remove(dir_ / rel); }
  Json readJson(const std::string& rel) const {
    std::ifstream in(dir_ / rel, std::ios::binary);
    return Json::parse(in);
  }
  // Reads the file, lets the callback change the parsed document in place and writes it all back.
  // The file must still hold valid JSON, so an edit cannot follow a step that damaged it.
  void editJson(const std::string& rel, const std::function<void(Json&)>& edit) const {
    Json doc = readJson(rel);
    edit(doc);
    writeJson(rel, doc);
  }

 private:
  // All four channels are 200: a grey, partly transparent picture. The tests count on this when
  // they put one where a white picture belongs.
  static std::string png(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 200);
    auto bytes = image::encodePng(w, h, rgba);
    return std::string(bytes.begin(), bytes.end());
  }

  // The titles come before the narration files because addTitle counts the stories in asset, and
  // the lengths, checksums, timings and voice record are written for that many.
  void build() {
    for (const char* p : {"textures/ui/transition/blob.png", "textures/ui/transition/circle.png",
                          "textures/ui/wavePoint.png"})
      write(p, disk(16, false));
    write("textures/ui/blobs/blob.png", disk(64, true));
    write("textures/ui/blobs/drop.png", disk(64, true));
    write("textures/ui/whiteLayer.png", white(4));
    {
      // Ten rows for four columns: at 21/9 of its width the picture needs 9.33 rows, so ten is the
      // least that will do.
      std::vector<uint8_t> tall(size_t(4) * 10 * 4, 255);
      auto bytes = image::encodePng(4, 10, tall);
      write("textures/ui/choice/background.png", std::string(bytes.begin(), bytes.end()));
    }
    for (const char* p :
         {"textures/ui/choice/podium.png", "textures/ui/choice/button.png", "textures/ui/choice/back.png",
          "textures/ui/choice/arrow.png", "textures/ui/choice/book.png", "textures/ui/choice/headphones.png"})
      write(p, disk(16, false));
    // Sixty pictures numbered from 1, all 8x8, since each is compared with the size of the first.
    for (int n = 1; n <= 60; ++n) write(core::paths::frameSequence(10, n), disk(8, false));
    write("icons/storywall-256.png", disk(256, false));
    write("icons/storywall-64.png", disk(64, false));
    // One short tone serves as every sound of the pack, so its length and checksum are worked out
    // once and hold for all the narrations.
    const std::string tone = contentFixture("tone.mp3");
    for (const char* p :
         {core::paths::kHomeMusic, core::paths::kBigButton, core::paths::kMiniButton,
          core::paths::kReverseButton, core::paths::kRemplissage, core::paths::kVoicePlace,
          core::paths::kVoicePlaceFirst, core::paths::kVoiceAddOther, core::paths::kVoiceNearer,
          core::paths::kVoiceFarther, core::paths::kNightLightLoop})
      copy(tone, p);
    // The three effects the stories name: "ploc" and "grrr" in their words, 3 in their bubble. A
    // test that needs a missing effect has to name another.
    copy(tone, core::paths::effect("ploc"));
    copy(tone, core::paths::effect("grrr"));
    copy(tone, core::paths::effect(3));
    for (const char* p :
         {"textures/ui/cadre.png", "textures/ui/panels/header.png", "textures/ui/panels/marieLouise.png",
          "textures/ui/tuto/0.png", "textures/ui/tuto/1.png", "textures/ui/tuto/2.png",
          "textures/ui/scan/hint.png", "textures/ui/scan/corner.png"})
      write(p, png(4, 4));
    copy(contentFixture("home.mp4"), "video/home.mp4");
    write("fonts/OpenDyslexic-LICENSE.txt", "licence");
    // Both fonts come from the system's font folders. Without those packages copy() throws and no
    // pack can be built.
    copy("/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf", "fonts/q.ttf");
    copy("/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Regular.otf", "fonts/OpenDyslexic-Regular.otf");
    // Two names share one file. Bariol stands first, and a test that takes it out erases the first
    // entry.
    writeJson("fonts/fonts.json", {{"fonts",
                                    {{{"name", "Bariol_Regular SDF"}, {"file", "fonts/q.ttf"}},
                                     {{"name", "default"}, {"file", "fonts/q.ttf"}},
                                     {{"name", "OpenDyslexic"}, {"file", "fonts/OpenDyslexic-Regular.otf"}}}},
                                   {"default", "default"}});
    writeJson("settings.json", {{"pdfUrl", "https://example.org/a.pdf"},
                                {"siteUrl", "https://example.org/shop"},
                                {"analytics", {{"collector", ""}}}});
    Json table = Json::array();
    for (int t = 0; t < 10; ++t) {
      copy(tone, core::paths::characterSound(t));
      write(core::paths::characterPicture(t), png(4, 4));
      write(core::paths::loaderPicture(t), png(4, 4));
      for (const char* kind : {"heads", "pictos", "contours"})
        write("textures/ui/" + std::string(kind) + "/" + std::to_string(t) + ".png", png(4, 4));
      // A different picture for each character, because targets that look alike are reported.
      copy(contentFixture("target" + std::to_string(t) + ".jpg"), core::paths::targetPicture(t));
      // One atlas of 32x16 with three 8x8 frames, the last one rotated.
      Json frames = Json::object();
      for (int n = 0; n < kFrames; ++n) {
        // Each sprite is 8x6, cut from a 10x10 picture at (1, 2). The frames start at x = 0, 10
        // and 20; the rotated one takes 6 columns and 8 rows, so it ends at column 26 of 32 and
        // row 8 of 16.
        frames[core::paths::frameName(t, n)] = {
            {"frame", {{"x", 10 * n}, {"y", 0}, {"w", 8}, {"h", 6}}},
            {"rotated", n == 2},
            {"trimmed", true},
            {"spriteSourceSize", {{"x", 1}, {"y", 2}, {"w", 8}, {"h", 6}}},
            {"sourceSize", {{"w", 10}, {"h", 10}}}};
      }
      std::string image = std::to_string(t) + "-0.png";
      writeJson(core::paths::atlas(t, 0),
                {{"frames", frames}, {"meta", {{"image", image}, {"size", {{"w", 32}, {"h", 16}}}}}});
      write(core::paths::atlasImage(t, image), png(32, 16));
      // The entry's place in the table is the character's number, so the entries must be added in
      // the order of t.
      table.push_back({{"animationSize", kFrames}, {"jsonCount", 1}});
    }
    writeJson("textures/texturePackerData.json", {{"texturePackerData", table}});
    Json titres = Json::array();
    int asset = 0;
    // Takes the next story number and writes the title, the story and its narration under it, so
    // the order of the calls fixes the numbers: 0 to 9 for one character, 10 to 54 for the pairs
    // (0_1 is 10, 0_2 is 11, 8_9 is 54).
    auto addTitle = [&](const std::string& id) {
      titres.push_back({{"id", id}, {"text", "Histoire " + id}, {"assetid", asset}});
      writeJson(core::paths::story(asset), {{"titre", "Histoire " + id},
                                            {"texte", texte(asset)},
                                            {"words",
                                             {{{"label", "Léon"},
                                               {"pos", kLeonPos},
                                               {"actionID", "grrr"},
                                               {"localX", 66.3},
                                               {"localY", -20.8},
                                               {"head", 0}},
                                              {{"label", "PLOC"},
                                               {"pos", kPlocPos},
                                               {"actionID", "ploc"},
                                               {"localX", 75.2},
                                               {"localY", -20.8},
                                               {"head", -1}}}},
                                            {"bubbles",
                                             {{{"x0", 10},
                                               {"y0", -300},
                                               {"x1", 10},
                                               // Bursts when the content's top reaches about 1500.
                                               {"y1", -231},
                                               {"scalex", 1},
                                               {"scaley", 1},
                                               {"actionID", 3}}}}});
      copy(tone, core::paths::storyAudio(asset));
      ++asset;
    };
    for (int c = 0; c < 10; ++c) addTitle(std::to_string(c));
    for (int a = 0; a < 10; ++a)
      for (int b = a + 1; b < 10; ++b) addTitle(std::to_string(a) + "_" + std::to_string(b));
    writeJson(core::paths::kTitles, {{"titres", titres}});
    // The lengths the narrations were made with, as the pipeline records them.
    Json lengths = Json::object();
    double toneLength = audio::AudioClip::load(tone)->exactLength();
    for (int a = 0; a < asset; ++a) lengths[std::to_string(a)] = toneLength;
    writeJson("sounds/histoires/lengths.json", lengths);
    // And the checksums of their bytes.
    Json checksums = Json::object();
    {
      std::ifstream in(tone, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (int a = 0; a < asset; ++a) checksums[std::to_string(a)] = core::crc32Text(bytes);
    }
    writeJson("sounds/histoires/checksums.json", checksums);
    // Read-along timings: the two sentences of the story text, then each sentence of its filler, inside the
    // narration.
    const int finFrom = int(text::parseRichText(kTexte, {}).characters.find(U"Fin de"));
    // finFrom is the same for every story, because the filler comes after the shared text.
    for (int a = 0; a < asset; ++a) {
      const int count = int(text::parseRichText(texte(a), {}).characters.size());
      // The first sentence has its words timed too ("Il était une fois Léon et PLOC.").
      Json words = Json::array();
      // From the first character to one past the last: {18, 22} is Léon and {26, 30} is PLOC,
      // without the full stop at 30.
      const int wordChars[][2] = {{0, 2}, {3, 8}, {9, 12}, {13, 17}, {18, 22}, {23, 25}, {26, 30}};
      for (int w = 0; w < 7; ++w)
        words.push_back({{"start", (0.1 + 0.04 * w) * toneLength},
                         {"end", (0.14 + 0.04 * w) * toneLength},
                         {"from", wordChars[w][0]},
                         {"to", wordChars[w][1]}});
      // The first span runs to 31 and so takes in the full stop. Its seven words, each 0.04 of the
      // narration long, run from 0.10 to 0.38, inside the sentence's 0.1 to 0.4. The second adds
      // 18, the length of its sentence with the full stop.
      Json spans = Json::array({{{"start", 0.1 * toneLength},
                                 {"end", 0.4 * toneLength},
                                 {"from", 0},
                                 {"to", 31},
                                 {"words", words}},
                                {{"start", 0.5 * toneLength},
                                 {"end", 0.8 * toneLength},
                                 {"from", finFrom},
                                 {"to", finFrom + 18}}});
      // The filler's sentences, one span each, from 0.85 to 0.95 of the narration.
      const std::u32string chars = text::parseRichText(texte(a), {}).characters;
      std::vector<int> ends;
      // The search starts after the second sentence, which has a span already. Each end is one
      // past a full stop; the closing words have none, so the text's length is added as the last
      // end, 17 in all.
      for (size_t k = chars.find(U". ", size_t(finFrom) + 18); k != std::u32string::npos;
           k = chars.find(U". ", k + 1))
        ends.push_back(int(k) + 1);
      if (ends.empty() || ends.back() < count) ends.push_back(count);
      int from = finFrom + 18;
      for (size_t k = 0; k < ends.size(); ++k) {
        // Equal shares of the last tenth: with 17 sentences the first starts at 0.85 and the last
        // ends at 0.95. Each span starts at the character where the one before ended, so the text
        // has no gap.
        const double t0 = 0.85 + 0.1 * double(k) / double(ends.size());
        spans.push_back({{"start", t0 * toneLength},
                         {"end", (t0 + 0.1 / double(ends.size())) * toneLength},
                         {"from", from},
                         {"to", ends[k]}});
        from = ends[k];
      }
      writeJson("sounds/histoires/" + std::to_string(a) + ".timing.json", spans);
    }
    // The voice, and the sound words each narration placed as sounds (PLOC).
    Json made = Json::object();
    // One for each story: PLOC, the word without a head picture. The count has to follow the
    // stories' words if those change.
    for (int a = 0; a < asset; ++a) made[std::to_string(a)] = {{"soundWords", 1}};
    writeJson("sounds/histoires/voice.json", {{"voice", "test voice"}, {"stories", made}});
  }

  std::filesystem::path dir_;
};

}  // namespace sw::testing
