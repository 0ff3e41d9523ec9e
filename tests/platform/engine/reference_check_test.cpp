// A page's reference check at start: one error line per empty field, naming the page and the field.
#include "platform/engine/reference_check.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace sw {
namespace {

// Has no behaviour of its own; it only gives the reference fields a component type to point at.
class Part : public Behaviour<Part> {
 public:
  SW_COMPONENT(Part)
};

// A page controller that checks its fields when it starts and skips what is missing.
class PageController : public Behaviour<PageController> {
 public:
  SW_COMPONENT(PageController)
  Watch<Part> cadre;
  Watch<Node> close;
  // Empty elements are reported by index, as in btns.1, separately from the list being too short.
  std::vector<Watch<Part>> btns;
  std::vector<std::string> missing;
  int cadreUses = 0;
  bool checkAll = false;

  // The order here is the order in which requireAll reports. cadreUses is listed although it is no
  // reference, so the check has to pass over it.
  void visitFields(FieldVisitor& v) override {
    v.field("cadre", cadre);
    v.field("close", close);
    v.field("btns", btns);
    v.field("cadreUses", cadreUses);
  }

 protected:
  // The scene's builder fills the fields after addComponent, so the check belongs in onStart,
  // which runs later. A check in onCreate would find them still empty.
  void onStart() override {
    auto check = checkReferences(*this);
    if (checkAll)
      check.requireAll({"close"});
    else
      check.require("cadre", cadre).require("close", close).require("btns", btns, 2);
    missing = check.missingFields();
    // Runs after the check has reported, and tests cadre itself: a failed check does not stop the
    // page.
    if (cadre) ++cadreUses;
  }
};

TEST(ReferenceCheck, EveryEmptyFieldIsOneLineNamingPageAndFieldAndThePageGoesOn) {
  Engine engine;
  PageController* page = nullptr;
  Part* part = nullptr;
  engine.registerScene(3, "reading", [&](Scene& s) {
    Node* n = s.createNode("Controller");
    part = s.createNode("part")->addComponent<Part>();
    page = n->addComponent<PageController>();
    page->close = s.createNode("close");
    page->btns = {part, nullptr};
  });
  // The capture has to exist before the frame that runs onStart, or the error lines would be gone
  // by the time they are looked for.
  log::Capture capture;
  engine.loadScene(3);
  engine.frame(1.0 / 60);
  // btns has the two elements asked for, so its length passes and only element 1, which is null,
  // is named.
  EXPECT_EQ(page->missing, (std::vector<std::string>{"cadre", "btns.1"}));
  EXPECT_EQ(page->cadreUses, 0);
  EXPECT_TRUE(capture.contains("page 3 (reading): PageController.cadre is not set (Controller)"))
      << capture.text();
  EXPECT_TRUE(capture.contains("PageController.btns.1 is not set"));
  EXPECT_FALSE(capture.contains("PageController.close"));
  engine.frame(1.0 / 60);
}

TEST(ReferenceCheck, AListShorterThanAskedIsOneLine) {
  Engine engine;
  PageController* page = nullptr;
  engine.registerScene(0, "home", [&](Scene& s) {
    page = s.createNode("Controller")->addComponent<PageController>();
    page->cadre = s.createNode("cadre")->addComponent<Part>();
    page->close = s.createNode("close");
  });
  log::Capture capture;
  engine.loadScene(0);
  engine.frame(1.0 / 60);
  // An empty list gives a single entry under its own name, not one for each absent element.
  EXPECT_EQ(page->missing, (std::vector<std::string>{"btns"}));
  EXPECT_EQ(page->cadreUses, 1);
  // The empty list is allowed as such, but two elements were asked for.
  EXPECT_TRUE(capture.contains("PageController.btns has 0 of 2 elements")) << capture.text();
}

TEST(ReferenceCheck, TheVisitorWalksEveryReferenceFieldButTheOptionalOnes) {
  Engine engine;
  PageController* page = nullptr;
  engine.registerScene(2, "choice", [&](Scene& s) {
    page = s.createNode("Controller")->addComponent<PageController>();
    page->checkAll = true;
    page->btns = {nullptr, s.createNode("b")->addComponent<Part>(), nullptr};
  });
  log::Capture capture;
  engine.loadScene(2);
  engine.frame(1.0 / 60);
  // Element 1 is set and close is exempt, which leaves three names in the order of visitFields. No
  // minimum length is asked for here.
  EXPECT_EQ(page->missing, (std::vector<std::string>{"cadre", "btns.0", "btns.2"}));
  EXPECT_TRUE(capture.contains("page 2 (choice): PageController.btns.2 is not set")) << capture.text();
  EXPECT_FALSE(capture.contains("close"));
}

}  // namespace
}  // namespace sw
