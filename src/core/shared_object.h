// The state that outlives scenes (scanned characters, current story, theme colours, stories read, tracking
// callbacks) and the character colour table; one object per scene registers itself as the instance.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw::core {

// Colours are RGBA of four floats 0..1.
using RGBA = Color;

class SharedObject : public Behaviour<SharedObject> {
 public:
  SW_COMPONENT(SharedObject)

  struct CharacterColor {
    RGBA color;
    RGBA secondeColor;
    RGBA thirdColor;
  };
  static constexpr int kColorCount = 50;

  // The registered object, or none before the first creation.
  static SharedObject* Instance() { return instance_; }

  // Reads the first six characters as three hexadecimal pairs; alpha is always 1. Throws std::out_of_range
  // when the text is shorter than six characters and std::invalid_argument for a pair that is not
  // hexadecimal.
  static RGBA hexToRgb(const std::string& hex);
  // The name of a target read as a signed decimal integer; throws std::invalid_argument otherwise.
  static int targetIdToInt(const std::string& id);

  static int themeColorId() { return currentColorId; }
  static void setThemeColorId(int v) { currentColorId = v; }
  // Entries of the colour table at themeColorId; throw std::out_of_range outside 0..49.
  RGBA themeColor() const { return entry(currentColorId).color; }
  RGBA themeSecondeColor() const { return entry(currentColorId).secondeColor; }
  RGBA themeThirdColor() const { return entry(currentColorId).thirdColor; }
  const std::array<CharacterColor, kColorCount>& getColors() const { return charactersColorsArray; }

  static RGBA currentThemeColor() { return _currentThemeColor; }
  static void setCurrentThemeColor(RGBA c) { _currentThemeColor = c; }
  static RGBA currentSecondThemeColor() { return _currentSecondThemeColor; }
  static void setCurrentSecondThemeColor(RGBA c) { _currentSecondThemeColor = c; }

  static int currentCharacterId() { return _currentCharacterId; }
  // Records a found target id: current target, theme colour, style, character, and the first/second logic.
  static void setCurrentCharacterId(int v);
  static int currentTargetId() { return _currentTargetId; }
  static void setCurrentTargetId(int v) { _currentTargetId = v; }
  static int currentStyleId() { return _currentStyleId; }
  static void setCurrentStyleId(int v) { _currentStyleId = v; }
  static int currentAssetId() { return _currentAssetId; }
  static void setCurrentAssetId(int v) { _currentAssetId = v; }
  static int characterNumber() { return _characterNumber; }
  static void setCharacterNumber(int v) { _characterNumber = v; }
  static int oldCharacterId() { return _oldCharacterId; }
  static void setOldCharacterId(int v) { _oldCharacterId = v; }
  static int oldTargetId() { return _oldTargetId; }
  static void setOldTargetId(int v) { _oldTargetId = v; }
  static bool trackingAccess() { return _trackingAccess; }
  static void setTrackingAccess(bool v) { _trackingAccess = v; }
  static void setCanAddSecond(bool v) { _canAddSecond = v; }
  static float coefTimeIntro() { return _coefTimeIntro; }
  static void setCoefTimeIntro(float v) { _coefTimeIntro = v; }

  static const std::string& histoiresLus() { return _histoiresLus; }
  // Adds s followed by "," unless s already occurs anywhere in the list.
  static void setHistoiresLus(const std::string& s);
  // Replaces the whole list: the parents' "forget the stories read" (through the records' locked replace),
  // the one writer that shortens it.
  static void replaceHistoiresLus(const std::string& s) { _histoiresLus = s; }

  // The scan hand-over, class-level so that it outlives the scene objects: the scan page
  // (scanning::ScannPageController::onStart) registers both callbacks; the tracking coordinator
  // (scanning::InitARTarget::onFrame and OnTrackingLost) calls them, after setting currentCharacterId
  // for a found character. No other code sets or calls them.
  static void onTrackingFound(std::function<void()> callBack) { _foundCallBack = std::move(callBack); }
  static void onTrackingLost(std::function<void()> callBack) { _lostCallBack = std::move(callBack); }
  static void onTrackingFoundCB() {
    if (_foundCallBack) _foundCallBack();
  }
  static void onTrackingLostCB() {
    if (_lostCallBack) _lostCallBack();
  }

  // Back to the values a new process starts with (tests, and hosts that run several sessions).
  static void resetClassState();
  void describe(FieldSink& out) const override;
  // The class-level values, each once by name: snapshots read them, `--set NAME=VALUE` writes them.
  static void visitShared(FieldVisitor& v);
  // Whether the tracking callbacks are set, for snapshots.
  static void describeShared(FieldSink& out);

 protected:
  void onCreate() override;
  void onDestroy() override;

 private:
  const CharacterColor& entry(int i) const;

  std::array<CharacterColor, kColorCount> charactersColorsArray{};

  static SharedObject* instance_;
  static int currentColorId;
  static int _currentTargetId;
  static int _currentStyleId;
  static int _currentCharacterId;
  static int _currentAssetId;
  static int _characterNumber;
  static int _oldCharacterId;
  static int _oldTargetId;
  static bool _trackingAccess;
  static bool _canAddSecond;
  static RGBA _currentThemeColor;
  static RGBA _currentSecondThemeColor;
  static float _coefTimeIntro;
  static std::string _histoiresLus;
  static std::function<void()> _foundCallBack;
  static std::function<void()> _lostCallBack;
};

}  // namespace sw::core
