// The contractions and elisions French never leaves out ("du" for "de le", "l’abeille" for "la abeille"),
// the one rule the content pipeline refuses a story by and the content validator checks a pack against.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sw::core {

// Whether a word starting like `word` (in small letters) makes the word before it elide: a vowel or a mute h
// ("l’herbe", "d’Hugo"; every other h is aspirated: "le hibou", "le hérisson"), except "onze", "oui"…
bool takesElision(std::u32string_view word);

// The contractions and elisions `text` lacks, one line each, with the fix and the words around: "de le" /
// "à les" for "du" / "aux", and a word that elides left whole before a vowel or a mute h ("de Oscar",
// "que il", "la abeille", "si il"). "ce" becomes "c’" before est, était and étaient, and "cet" elsewhere
// ("cet arbre", "cet été"). Only words with nothing but spaces between them (no-break ones included) count.
std::vector<std::string> frenchFaults(std::u32string_view text);

}  // namespace sw::core
