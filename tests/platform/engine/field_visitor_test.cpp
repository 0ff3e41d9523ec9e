// The field visitor: one list of fields per component, read and written by visitors, and the references it
// points into a template's copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace sw {
namespace {

enum class Mode { Off, On, Blink };

class Target : public Behaviour<Target> {
 public:
  SW_COMPONENT(Target)
};

// A second base before the component base would move the component inside the object.
class Handler {
 public:
  virtual ~Handler() = default;
  int handled = 0;
};
class Mixed : public Handler, public Behaviour<Mixed> {
 public:
  SW_COMPONENT(Mixed)
};

// The defaults double as the expected values in ReadersSeeEveryFieldOnceInOrder, so a change here
// has to be made there too.
class Everything : public Behaviour<Everything> {
 public:
  SW_COMPONENT(Everything)
  bool flag = true;
  int count = 3;
  // 2 to the power of 40 does not fit in 32 bits, so a visit that narrowed the value to int would
  // show.
  int64_t big = 1LL << 40;
  float speed = 2.5f;
  double exact = 0.125;
  std::string title = "one";
  Vec2 size{1, 2};
  Vec3 place{1, 2, 3};
  Color tint{0.5f, 0.25f, 1, 1};
  Mode mode = Mode::On;
  Watch<Node> node;
  Watch<Target> target;
  Watch<Mixed> mixed;
  std::vector<Watch<Node>> nodes;
  std::vector<int> numbers{4, 5};
  std::vector<bool> switches{true, false};

  // The order of these calls is the order a visitor sees, and the reading test compares it
  // exactly. A field left out here is neither recorded nor set.
  void visitFields(FieldVisitor& v) override {
    v.field("flag", flag);
    v.field("count", count);
    v.field("big", big);
    v.field("speed", speed);
    v.field("exact", exact);
    v.field("title", title);
    v.field("size", size);
    v.field("place", place);
    v.field("tint", tint);
    // An enumeration reaches the visitors as an int: Recorder writes 1 for Mode::On, and Setter
    // changes it through its int overload.
    v.field("mode", mode);
    v.field("node", node);
    v.field("target", target);
    v.field("mixed", mixed);
    v.field("nodes", nodes);
    v.field("numbers", numbers);
    v.field("switches", switches);
  }
};

// Writes "name=value" for every field; lists as name[...] and references as the node's name.
class Recorder : public FieldVisitor {
 public:
  using FieldVisitor::visit;
  std::vector<std::string> out;
  void visit(std::string_view n, bool& v) override { add(n, v ? "true" : "false"); }
  void visit(std::string_view n, int& v) override { add(n, std::to_string(v)); }
  void visit(std::string_view n, int64_t& v) override { add(n, std::to_string(v)); }
  void visit(std::string_view n, float& v) override { add(n, std::to_string(v)); }
  void visit(std::string_view n, double& v) override { add(n, std::to_string(v)); }
  void visit(std::string_view n, std::string& v) override { add(n, v); }
  void visit(std::string_view n, Vec2& v) override {
    add(n, std::to_string(v.x) + "," + std::to_string(v.y));
  }
  // One component stands for the whole value: place{1, 2, 3} is written as "3.000000".
  void visit(std::string_view n, Vec3& v) override { add(n, std::to_string(v.z)); }
  void visit(std::string_view n, Color& v) override { add(n, std::to_string(v.g)); }
  // A slot covers node and component references alike. For a component, r.node() is the node that
  // carries it, so a reference to the Target on "other" is written as "other(Target)", and an
  // empty one as "null".
  void visit(std::string_view n, ReferenceSlot& r) override {
    std::string what = r.node() ? r.node()->name() : "null";
    if (r.component()) what += "(" + std::string(r.component()->typeName()) + ")";
    add(n, what);
  }
  void visit(std::string_view n, ListSlot& l) override {
    add(n, "list of " + std::to_string(l.size()));
    // The base version hands on the elements one by one with their index as the name, so {4, 5}
    // gives "list of 2", then "0=4" and "1=5". Without this call the elements would not be
    // visited.
    FieldVisitor::visit(n, l);
  }

 private:
  void add(std::string_view n, const std::string& v) { out.push_back(std::string(n) + "=" + v); }
};

// Sets every number and flag it meets, the way a command-line setter would.
class Setter : public FieldVisitor {
 public:
  using FieldVisitor::visit;
  // Flips instead of setting a fixed value, so that both the true and the false element of
  // switches must change.
  void visit(std::string_view, bool& v) override { v = !v; }
  void visit(std::string_view, int& v) override { v = 9; }
  void visit(std::string_view, float& v) override { v = 7.5f; }
};

class FieldVisitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // scene() dereferences the active scene, so one has to be loaded before a test body runs.
    engine.registerScene(0, "a", [](Scene&) {});
    engine.loadScene(0);
  }
  Scene& scene() { return *engine.activeScene(); }
  Engine engine;
};

TEST_F(FieldVisitorTest, ReadersSeeEveryFieldOnceInOrder) {
  Node* n = scene().createNode("holder");
  auto* e = n->addComponent<Everything>();
  Node* other = scene().createNode("other");
  e->node = other;
  e->target = other->addComponent<Target>();
  // The list covers another node, the holder itself and an empty reference.
  e->nodes = {other, n, nullptr};
  Recorder r;
  e->visitFields(r);
  std::vector<std::string> expected = {"flag=true",
                                       "count=3",
                                       "big=1099511627776",
                                       "speed=2.500000",
                                       "exact=0.125000",
                                       "title=one",
                                       "size=1.000000,2.000000",
                                       "place=3.000000",
                                       "tint=0.250000",
                                       "mode=1",
                                       "node=other",
                                       "target=other(Target)",
                                       "mixed=null",
                                       "nodes=list of 3",
                                       "0=other",
                                       "1=holder",
                                       "2=null",
                                       "numbers=list of 2",
                                       "0=4",
                                       "1=5",
                                       "switches=list of 2",
                                       "0=true",
                                       "1=false"};
  EXPECT_EQ(r.out, expected);
}

TEST_F(FieldVisitorTest, WritersChangeFieldsListElementsAndEnumerations) {
  auto* e = scene().createNode("holder")->addComponent<Everything>();
  Setter s;
  e->visitFields(s);
  EXPECT_FALSE(e->flag);
  EXPECT_EQ(e->count, 9);
  EXPECT_FLOAT_EQ(e->speed, 7.5f);
  // 9 is no named Mode, but the underlying type is int, so the enumeration can hold it and the
  // test can tell that the setter's number arrived.
  EXPECT_EQ(e->mode, Mode(9));
  EXPECT_EQ(e->numbers, (std::vector<int>{9, 9}));
  // The elements of vector<bool> are packed and cannot be bound to a bool&, so a change made by
  // the visitor has to be written back into the list.
  EXPECT_EQ(e->switches, (std::vector<bool>{false, true}));
  // Kinds the visitor does not handle stay as they were.
  EXPECT_EQ(e->title, "one");
  EXPECT_EQ(e->big, 1LL << 40);
}

TEST_F(FieldVisitorTest, CopiesPointReferencesIntoTheCopiedTreeAndKeepOutsideOnes) {
  Node* outside = scene().createNode("outside");
  Node* t = scene().createNode("template");
  Node* inner = t->createChild("inner");
  auto* e = t->addComponent<Everything>();
  e->node = inner;
  e->target = inner->addComponent<Target>();
  e->mixed = inner->addComponent<Mixed>();
  // One list mixes the cases: inner lies in the template's tree and must be replaced in the copy,
  // while outside and null must stay as they are.
  e->nodes = {inner, outside, nullptr};
  e->title = "copied";
  Node* copy = scene().instantiate(*t, nullptr);
  auto* c = copy->getComponent<Everything>();
  ASSERT_NE(c, nullptr);
  Node* copiedInner = copy->findChild("inner");
  EXPECT_EQ(c->node.get(), copiedInner);
  EXPECT_EQ(c->target.get(), copiedInner->getComponent<Target>());
  // The component base of Mixed does not sit at the start of the object; the copy is still found.
  EXPECT_EQ(c->mixed.get(), copiedInner->getComponent<Mixed>());
  // handled belongs to the Handler base, outside the component base. Writing it through the copy's
  // reference and still reading 0 from the template's shows that the two references lead to
  // separate objects.
  c->mixed->handled = 5;
  EXPECT_EQ(e->mixed->handled, 0);
  ASSERT_EQ(c->nodes.size(), 3u);
  EXPECT_EQ(c->nodes[0].get(), copiedInner);
  EXPECT_EQ(c->nodes[1].get(), outside);
  EXPECT_EQ(c->nodes[2].get(), nullptr);
  EXPECT_EQ(c->title, "copied");
  // Copying must leave the template's own references alone, or a second copy would start from
  // nodes of the first.
  EXPECT_EQ(e->node.get(), inner);
}

}  // namespace
}  // namespace sw
