// The contractions and elisions the stories must not lack.
#include "core/french_elision.h"

#include <gtest/gtest.h>

#include "platform/text/rich_text.h"

namespace sw::core {
namespace {

// Runs the text through the rich text parser to get whole characters instead of UTF-8 bytes, which
// is what frenchFaults takes: "à" is two bytes but one character.
std::u32string u32(const std::string& s) { return text::parseRichText(s, {}, false).characters; }

// Puts each fault on a line of its own, for the failure messages below.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Each faulty text holds a single fault, and its row gives the part of the message that quotes the
// words as they stand, capitals included, with the form to write. The sound rows guard against
// false alarms: "onze", "oui", "haut" and "hérisson" take no elision although they start with a
// vowel or an h, and "si" elides before "il" but not before "elle".
TEST(FrenchFaults, FindsMissingContractionsAndElisions) {
  struct Case {
    const char* text;
    const char* fault;  // empty: the text is sound
  };
  const Case cases[] = {
      {"Il parle de le chat.", "\"de le\" lacks its contraction: write \"du\""},
      {"Elle pense à les fleurs.", "\"à les\" lacks its contraction: write \"aux\""},
      {"De les nuages partout.", "\"De les\" lacks its contraction: write \"des\""},
      {"Le coquillage de Oscar.", "\"de Oscar\" lacks its elision: write \"d’Oscar\""},
      {"La lanterne de Hugo.", "\"de Hugo\" lacks its elision: write \"d’Hugo\""},
      {"Un brin de herbe.", "\"de herbe\" lacks its elision: write \"d’herbe\""},
      {"Il croit que il pleut.", "\"que il\" lacks its elision: write \"qu’il\""},
      {"Je ne ai pas peur.", "\"ne ai\" lacks its elision: write \"n’ai\""},
      {"Il ne y a personne.", "\"ne y\" lacks its elision: write \"n’y\""},
      {"Il demande si il peut.", "\"si il\" lacks its elision: write \"s’il\""},
      // A no-break space, as the typography sets it, separates the words all the same.
      {"la\u00a0abeille dort", "\"la abeille\" lacks its elision: write \"l’abeille\""},
      {"Ce est beau.", "\"Ce est\" lacks its elision: write \"C’est\""},
      {"Ce arbre est vieux.", "\"Ce arbre\" lacks its elision: write \"Cet arbre\""},
      // "ce" elides before the verb only; before a noun it is "cet", whatever the noun starts with.
      {"Et ce était fini.", "\"ce était\" lacks its elision: write \"c’était\""},
      {"Ce étaient des amis.", "\"Ce étaient\" lacks its elision: write \"C’étaient\""},
      {"Ce est-il vrai ?", "\"Ce est-il\" lacks its elision: write \"C’est-il\""},
      {"Il aime ce été.", "\"ce été\" lacks its elision: write \"cet été\""},
      {"Il frotte ce étain.", "\"ce étain\" lacks its elision: write \"cet étain\""},
      {"Elle a mal à ce estomac.", "\"ce estomac\" lacks its elision: write \"cet estomac\""},
      {"Il aime ce hiver.", "\"ce hiver\" lacks its elision: write \"cet hiver\""},
      {"Le hibou du vieux chêne parle d’Oscar et de la mer.", ""},
      {"Il a peur du hérisson, de ses amis, de Zoé, de haut en bas.", ""},
      {"Le onze, c’est son jour. Oui, de oui en non.", ""},
      {"Elle s’approche de l’eau. Si elle veut, il y a de l’herbe.", ""},
      // Punctuation between the words: no sequence.
      {"Il vient de : « Allez ! » Le, les autres.", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> faults = frenchFaults(u32(c.text));
    if (*c.fault == 0) {
      EXPECT_TRUE(faults.empty()) << c.text << "\n" << joined(faults);
    } else {
      // Exactly one fault: "Ce est" must not be reported once for "C’est" and again for "Cet est".
      // This is an ASSERT because faults[0] is read next; a failure ends the test, with the
      // remaining rows not run.
      ASSERT_EQ(faults.size(), 1u) << c.text << "\n" << joined(faults);
      // The row is searched for inside the message, which may say more around it.
      EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
  }
}

}  // namespace
}  // namespace sw::core
