/*
 * Keeps the scan and reading state in static members, so that it can be read and set with no
 * object registered, and the colour table in each object, so that theme lookups need one. A found
 * target number is split into a style and a character and also becomes the index into the table.
 * Creating an object fills its table from hexadecimal text and makes it the registered instance;
 * destroying it withdraws only its own registration. Snapshots and overrides reach the static
 * values by name.
 */
#include "core/shared_object.h"

#include <stdexcept>

namespace sw::core {

// resetClassState() repeats these starting values; one changed here alone would make a reset
// differ from a new process.
SharedObject* SharedObject::instance_ = nullptr;
int SharedObject::currentColorId = 0;
int SharedObject::_currentTargetId = 0;
int SharedObject::_currentStyleId = 0;
int SharedObject::_currentCharacterId = 0;
int SharedObject::_currentAssetId = 0;
int SharedObject::_characterNumber = 0;
int SharedObject::_oldCharacterId = 0;
int SharedObject::_oldTargetId = 0;
bool SharedObject::_trackingAccess = true;
bool SharedObject::_canAddSecond = false;
RGBA SharedObject::_currentThemeColor{0, 0, 0, 0};
RGBA SharedObject::_currentSecondThemeColor{0, 0, 0, 0};
float SharedObject::_coefTimeIntro = 1.0f;
std::string SharedObject::_histoiresLus;
std::function<void()> SharedObject::_foundCallBack;
std::function<void()> SharedObject::_lostCallBack;

namespace {
// color, secondeColor, thirdColor of entries 0..49.
const char* const kColorTable[SharedObject::kColorCount][3] = {
    {"fab91aff", "ea5348ff", "f18881ff"}, {"fecd34ff", "e9645dff", "f0948fff"},
    {"c4deb0FF", "e4aaafff", "ecc4c8ff"}, {"eb645aFF", "f1910fff", "f5b359ff"},
    {"f9b434FF", "279fdaff", "6abde5ff"}, {"7d855aFF", "96795dff", "b7a38fff"},
    {"ea5154FF", "7961a9ff", "a595c5ff"}, {"35a8e0FF", "faef68ff", "fcf497ff"},
    {"f9b233FF", "34b497ff", "73cbb7ff"}, {"fab91aFF", "5075a5ff", "86a0c1ff"},
    {"fc292dff", "5575f0ff", "8aa0f5ff"}, {"fc292dff", "5075a5ff", "8aa0f5ff"},
    {"fc292dff", "5075a5ff", "8aa0f5ff"}, {"fc292dff", "5075a5ff", "8aa0f5ff"},
    {"fc292dff", "5075a5ff", "8aa0f5ff"}, {"fc292dff", "5075a5ff", "8aa0f5ff"},
    {"fc292dff", "5075a5ff", "8aa0f5ff"}, {"fc292dff", "5075a5ff", "8aa0f5ff"},
    {"fc292dff", "5075a5ff", "8aa0f5ff"}, {"fc292dff", "5075a5ff", "8aa0f5ff"},
    {"fbff03ff", "5797e9ff", "8bb7f0ff"}, {"6845ffff", "ff3a70ff", "ff779cff"},
    {"f5ab5bff", "2ad9f1ff", "6ce5f5ff"}, {"a0c387ff", "f7860fff", "f9ab59ff"},
    {"fe0670ff", "56fdd9ff", "8afee5ff"}, {"6eb342ff", "a05831ff", "bd8c71ff"},
    {"fc2b86ff", "9f49aeff", "bd81c7ff"}, {"fce03eff", "01abd2ff", "50c5e0ff"},
    {"d527f1ff", "6de5e6ff", "9aedeeff"}, {"b84794ff", "b3dfa5ff", "cbe9c1ff"},
    {"f6b9b4ff", "a3f711ff", "c0f95bff"}, {"de4a7aff", "b7cfe9ff", "cddef0ff"},
    {"d9423eff", "ffec67ff", "fff296ff"}, {"e16765ff", "375da2ff", "758fbfff"},
    {"feee09ff", "2c4e8aff", "6d85aeff"}, {"e69790ff", "7285d3ff", "9eabe1ff"},
    {"929191ff", "d1d1d1ff", "dfdfdfff"}, {"d74b48ff", "7587d2ff", "a0ace0ff"},
    {"b6301fff", "88cd11ff", "addc5bff"}, {"c9322eff", "596ec5ff", "8c9bd7ff"},
    {"fbe535ff", "5179ecff", "87a3f2ff"}, {"f3614bff", "c4e8fdff", "d6effeff"},
    {"f96550ff", "5174ddff", "879fe8ff"}, {"fff75fff", "856ac2ff", "ab98d5ff"},
    {"fda120ff", "8cc9fcff", "b0dafdff"}, {"a36750ff", "57ccacff", "8bdcc6ff"},
    {"a7a8dfff", "e33629ff", "ec746bff"}, {"f1ea5fff", "f85041ff", "fa867cff"},
    {"8381b3ff", "a1d777ff", "bee3a1ff"}, {"ffb407ff", "5cc4feff", "8ed6feff"},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("hexToRgb: not a hexadecimal digit");
}
}  // namespace

RGBA SharedObject::hexToRgb(const std::string& hex) {
  // Checked first because the last pair reads the character at index 5. What follows the sixth
  // character is ignored, so the final "ff" of a table entry has no effect.
  if (hex.size() < 6) throw std::out_of_range("hexToRgb: fewer than six characters");
  // Two digits make one byte, scaled to 0..1: "fa" is 15 * 16 + 10 = 250, which gives about 0.98.
  auto pair = [&](size_t i) { return float(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])) / 255.0f; };
  return {pair(0), pair(2), pair(4), 1.0f};
}

int SharedObject::targetIdToInt(const std::string& id) {
  size_t used = 0;
  int v = std::stoi(id, &used, 10);  // throws std::invalid_argument / std::out_of_range
  // std::stoi stops at the first character that does not belong to the number: "12a" gives 12 with
  // used at 2 of 3, and is refused here instead of passing as 12.
  if (used != id.size()) throw std::invalid_argument("targetIdToInt: not a decimal integer: " + id);
  return v;
}

void SharedObject::setCurrentCharacterId(int v) {
  _currentTargetId = v;
  currentColorId = v;
  // The tens give the style and the last digit the character: 23 gives style 2 and character 3,
  // while the colour index stays 23.
  _currentStyleId = v / 10;
  int c = v - 10 * (v / 10);
  if (_canAddSecond) {
    _characterNumber = _oldCharacterId == v ? 0 : 2;
  } else {
    // Only this branch records the old ids, so a target found while _canAddSecond is set leaves
    // those of the earlier one in place.
    _oldCharacterId = c;
    _oldTargetId = v;
    _characterNumber = 0;
  }
  _currentCharacterId = c;
}

// Adds s (one id, or a whole stored list) unless the list already holds it as whole entries: a plain
// substring test would take "1" for read once "12," is in the list.
void SharedObject::setHistoiresLus(const std::string& s) {
  if (s.empty()) return;
  // Commas on both sides make the search match whole entries. With "12,5," stored, "5" is sought
  // as ",5," and found, while "2" is sought as ",2," and is added, giving "12,5,2,".
  std::string wanted = "," + s;
  if (wanted.back() != ',') wanted += ',';
  // The comma put before the stored list lets its first entry match too.
  if (("," + _histoiresLus).find(wanted) == std::string::npos) _histoiresLus += s + ",";
}

void SharedObject::resetClassState() {
  // Forgets the registration even if the object still exists; Instance() then gives none until
  // another object is created.
  instance_ = nullptr;
  currentColorId = _currentTargetId = _currentStyleId = _currentCharacterId = _currentAssetId = 0;
  _characterNumber = _oldCharacterId = _oldTargetId = 0;
  _trackingAccess = true;
  _canAddSecond = false;
  _currentThemeColor = _currentSecondThemeColor = RGBA{0, 0, 0, 0};
  _coefTimeIntro = 1.0f;
  _histoiresLus.clear();
  _foundCallBack = nullptr;
  _lostCallBack = nullptr;
}

const SharedObject::CharacterColor& SharedObject::entry(int i) const {
  // The setters store whatever number they are given, so the range is checked at the lookup:
  // target 57 is recorded without complaint, and the next theme colour asked for throws.
  if (i < 0 || i >= kColorCount) throw std::out_of_range("colour table index out of range");
  return charactersColorsArray[size_t(i)];
}

void SharedObject::onCreate() {
  // The newest object takes the registration over from an earlier one that may still exist.
  instance_ = this;
  for (int i = 0; i < kColorCount; ++i) {
    auto& e = charactersColorsArray[size_t(i)];
    e.color = hexToRgb(kColorTable[i][0]);
    e.secondeColor = hexToRgb(kColorTable[i][1]);
    e.thirdColor = hexToRgb(kColorTable[i][2]);
  }
}

// If the next object was created before this one goes, instance_ already points to that one and
// has to stay.
void SharedObject::onDestroy() {
  // The class never lets go of its registration on its own; only a freed object must not stay reachable.
  if (instance_ == this) instance_ = nullptr;
}

void SharedObject::describe(FieldSink& out) const { out.field("themeColorId", currentColorId); }

// Hands out the variables themselves, so a value written through the visitor bypasses the setters:
// writing currentTargetId leaves the style, the character and the colour index as they were.
void SharedObject::visitShared(FieldVisitor& v) {
  v.field("themeColorId", currentColorId);
  v.field("currentTargetId", _currentTargetId);
  v.field("currentStyleId", _currentStyleId);
  v.field("currentCharacterId", _currentCharacterId);
  v.field("currentAssetId", _currentAssetId);
  v.field("characterNumber", _characterNumber);
  v.field("oldCharacterId", _oldCharacterId);
  v.field("oldTargetId", _oldTargetId);
  v.field("trackingAccess", _trackingAccess);
  v.field("canAddSecond", _canAddSecond);
  v.field("currentThemeColor", _currentThemeColor);
  v.field("currentSecondThemeColor", _currentSecondThemeColor);
  v.field("coefTimeIntro", _coefTimeIntro);
  v.field("histoiresLus", _histoiresLus);
}

// A callback has no value that could be shown, so only its presence is reported.
void SharedObject::describeShared(FieldSink& out) {
  out.field("hasFoundCallback", bool(_foundCallBack));
  out.field("hasLostCallback", bool(_lostCallBack));
}

}  // namespace sw::core
