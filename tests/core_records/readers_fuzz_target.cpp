#include "readers_fuzz_target.h"

#include <cstdlib>
#include <string>

#include "core/narration_length.h"
#include "core/narration_timing.h"
#include "core/parent_settings.h"
#include "core/read_dates.h"
#include "platform/render/kept_program.h"

namespace sw::test {
namespace {

void require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

void readJsonRecordsFromFuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      core::ParentSettings s;
      std::string problem;
      if (core::ParentSettings::fromJson(text, s, problem)) {
        // Only the choices the corner offers come out, and they survive writing and reading again.
        core::ParentSettings again;
        require(core::ParentSettings::fromJson(s.toJson(), again, problem) && again == s);
      } else {
        require(!problem.empty());
      }
      break;
    }
    case 1: {
      std::vector<core::ReadDate> dates;
      std::string problem;
      int skipped = 0;
      if (core::parseReadDates(text, dates, problem, skipped)) {
        for (size_t i = 0; i < dates.size(); ++i) {
          require(dates[i].assetId >= 0 && dates[i].date.month >= 1 && dates[i].date.month <= 12);
          require(dates[i].date.year >= core::kFirstReadDate.year &&
                  dates[i].date.year <= core::kLastReadDate.year);
          for (size_t j = 0; j < i; ++j) require(dates[j].assetId != dates[i].assetId);
        }
      }
      break;
    }
    case 4: {
      // A kept shader program: what is read is written back byte for byte.
      if (auto kept = render::readKeptProgram(text)) {
        require(kept->binary.size() <= render::kMaxKeptBinary);
        require(render::keptProgramFile(kept->key, kept->format, kept->binary) == text);
      }
      break;
    }
    case 2: {
      // A checksum is the file's text for the story, or none.
      for (int id : {0, 1, 42, -1}) core::recordedNarrationChecksum(text, id);
      break;
    }
    default: {
      auto timing = core::NarrationTiming::parse(text, "fuzz.timing.json");
      if (timing) {
        // Spans in order, each inside its own bounds; look-ups answer within them.
        const auto& spans = timing->spans();
        for (const core::SentenceSpan& s : spans) require(s.from <= s.to && s.start <= s.end);
        for (float t : {-1.0f, 0.0f, 1.5f, 1e9f}) {
          const int at = timing->sentenceAt(t);
          require(at >= -1 && at < int(spans.size()));
        }
      }
      break;
    }
  }
}

}  // namespace sw::test
