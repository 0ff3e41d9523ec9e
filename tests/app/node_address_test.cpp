// Naming nodes for QA: addresses, path suffixes, Type.field references, and how snapshots show fields.
#include "app/node_address.h"

#include <gtest/gtest.h>

#include "app/snapshot.h"
#include "platform/engine/engine.h"

namespace sw::app {
namespace {

// Checks that nodes can be found by name and given unique addresses, and that snapshots write
// references as those addresses. The fixture loads one small tree in which some names repeat, with
// a Panel component whose watches point at nodes of that tree. Tests hand names to findNode or
// findNodeByField and compare the address or the error text that comes back. The fixture keeps
// plain node pointers, so a test that destroys a node must not use its pointer afterwards.
class Panel : public Behaviour<Panel> {
 public:
  SW_COMPONENT(Panel)
  Watch<Node> close;
  std::vector<Watch<Node>> titres;
  float speed = 1.5f;
  void visitFields(FieldVisitor& v) override {
    v.field("close", close);
    v.field("titres", titres);
    v.field("speed", speed);
  }
};

class Marker : public Behaviour<Marker> {
 public:
  SW_COMPONENT(Marker)
};

class NodeAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene(0, "a", [this](Scene& s) {
      Node* canvas = s.createNode("Canvas");
      Node* panel = s.createNode("Panel", canvas);
      close = s.createNode("close", panel);
      // A second close under another parent makes the bare name ambiguous, while Panel/close still
      // fits one node.
      s.createNode("close", s.createNode("Other", canvas));
      Node* list = s.createNode("List", panel);
      for (int i = 0; i < 3; ++i) rows.push_back(s.createNode("Row", list));
      auto* p = panel->addComponent<Panel>();
      p->close = close;
      // The middle row is left out on purpose: element 1 is then Row#3, which shows that list
      // positions and sibling numbers are separate. The null gives a reference that exists but
      // points nowhere.
      p->titres = {rows[0], rows[2], nullptr};
      rows[0]->addComponent<Marker>();
      // Two Markers make any Marker.field name ambiguous, whatever the field is.
      rows[1]->addComponent<Marker>();
    });
    engine.loadScene(0);
  }
  Scene& scene() { return *engine.activeScene(); }
  Engine engine;
  Node* close = nullptr;
  std::vector<Node*> rows;
};

TEST_F(NodeAddressTest, SameNamedSiblingsAreNumberedFromTheSecond) {
  EXPECT_EQ(addressOf(*rows[0]), "Canvas/Panel/List/Row");
  EXPECT_EQ(addressOf(*rows[1]), "Canvas/Panel/List/Row#2");
  EXPECT_EQ(addressOf(*rows[2]), "Canvas/Panel/List/Row#3");
  rows[0]->destroy();
  // Numbers count the siblings still present. Once the first Row is gone after this frame, the
  // former Row#2 is first and loses its suffix.
  engine.frame(0.1);
  EXPECT_EQ(addressOf(*rows[1]), "Canvas/Panel/List/Row");
}

TEST_F(NodeAddressTest, NamesFindOneNodeOrSayWhy) {
  struct Case {
    const char* name;
    const char* address;  // empty: an error containing `error`
    const char* error;
  };
  const Case cases[] = {
      {"Canvas/Panel/close", "Canvas/Panel/close", ""},
      {"Panel/close", "Canvas/Panel/close", ""},
      {"List/Row#2", "Canvas/Panel/List/Row#2", ""},
      {"Row#3", "Canvas/Panel/List/Row#3", ""},
      {"close", "", "ambiguous"},
      {"Row", "", "ambiguous"},
      {"nothing", "", "no node named nothing"},
      {"anel/close", "", "no node named"},
      {"Panel.close", "Canvas/Panel/close", ""},
      {"Panel.titres.1", "Canvas/Panel/List/Row#3", ""},
      {"Panel.titres", "", "is a list"},
      {"Panel.titres.5", "", "the list has 3 elements"},
      {"Panel.speed", "", "not a reference"},
      {"Panel.missing", "", "Panel has no field missing"},
      {"Panel.close.0", "", "not a list"},
      {"Marker.x", "", "ambiguous: 2 components"},
  };
  for (const Case& c : cases) {
    NodeLookup found = findNode(scene(), c.name);
    // A non-empty address means the lookup must succeed. The ASSERT stops the test before a null
    // node is dereferenced in the next check.
    if (*c.address) {
      ASSERT_NE(found.node, nullptr) << c.name << ": " << found.error;
      EXPECT_EQ(addressOf(*found.node), c.address) << c.name;
      EXPECT_TRUE(found.error.empty()) << c.name;
    } else {
      EXPECT_EQ(found.node, nullptr) << c.name;
      EXPECT_NE(found.error.find(c.error), std::string::npos) << c.name << ": " << found.error;
    }
  }
  // A list element that refers to nothing is known but empty.
  NodeLookup empty = findNode(scene(), "Panel.titres.2");
  EXPECT_TRUE(empty.error.empty());
  // Three outcomes have to stay distinct: a node, an error, and a valid reference to nothing,
  // which has neither.
  EXPECT_TRUE(empty.empty);
  // A type that is not in the scene is a field address only by form: it reports a node name.
  EXPECT_NE(findNode(scene(), "Nope.close").error.find("no node named Nope.close"), std::string::npos);
  EXPECT_NE(findNodeByField(scene(), "Nope.close").error.find("no component Nope"), std::string::npos);
}

TEST_F(NodeAddressTest, SnapshotsShowReferencesAsAddressesAndListsInOrder) {
  Json snap = takeSnapshot(engine);
  const Json* panel = nullptr;
  for (const Json& n : snap["nodes"])
    if (n["path"] == "Canvas/Panel") panel = &n["components"]["Panel"];
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ((*panel)["close"], "Canvas/Panel/close");
  EXPECT_EQ((*panel)["titres"], Json::array({"Canvas/Panel/List/Row", "Canvas/Panel/List/Row#3", nullptr}));
  EXPECT_FLOAT_EQ((*panel)["speed"].get<float>(), 1.5f);
  // The watch in Panel must not keep showing a destroyed node: its field turns to null in the next
  // snapshot.
  close->destroy();
  engine.frame(0.1);
  snap = takeSnapshot(engine);
  for (const Json& n : snap["nodes"])
    if (n["path"] == "Canvas/Panel") {
      EXPECT_TRUE(n["components"]["Panel"]["close"].is_null());
    }
}

}  // namespace
}  // namespace sw::app
