// Stored preferences: a few string, int and float values by key, kept in a small file of the data folder and
// written atomically on every change; a damaged file reads as empty with a log line.
#pragma once
#include <string>

namespace sw::prefs {

bool hasKey(const std::string& key);
std::string getString(const std::string& key, const std::string& fallback = "");
int getInt(const std::string& key, int fallback = 0);
float getFloat(const std::string& key, float fallback = 0);
void setString(const std::string& key, const std::string& value);
void setInt(const std::string& key, int value);
void setFloat(const std::string& key, float value);
void deleteKey(const std::string& key);
// Forgets what was loaded so the next call reads the file of the current data folder again (tests,
// --data-dir).
void reload();

}  // namespace sw::prefs
