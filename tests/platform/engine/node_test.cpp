// Node hierarchy, active flags, transforms and copies of templates.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/engine.h"

namespace sw {
namespace {

// The tolerance applies to each axis on its own, not to the distance between the points. The
// default of 1e-4 leaves room for float error from one or two rotations; longer chains pass a
// wider one.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class Counter : public Behaviour<Counter> {
 public:
  SW_COMPONENT(Counter)
  int value = 0;
  // An ordinary field that is copied along with value, so a copy starts from the template's count
  // and not from 0.
  int created = 0;

 protected:
  void onCreate() override { ++created; }
};

class NodeTest : public ::testing::Test {
 protected:
  // The scene has to be registered before loadScene can find it, and scene() dereferences the
  // active scene, so both calls must come before a test body runs.
  void SetUp() override {
    engine.registerScene(0, "a", [](Scene&) {});
    engine.loadScene(0);
  }
  Scene& scene() { return *engine.activeScene(); }
  Engine engine;
};

TEST_F(NodeTest, PathsFindAndSiblingOrder) {
  Node* canvas = scene().createNode("Canvas");
  Node* a = canvas->createChild("A");
  Node* b = canvas->createChild("B");
  a->createChild("Icon");
  EXPECT_EQ(scene().find("Canvas/A/Icon")->path(), "Canvas/A/Icon");
  EXPECT_EQ(scene().find("Canvas/C"), nullptr);
  // Moving B to index 0 gives the order B, A. A is then already last, so setAsLastSibling keeps it
  // at index 1.
  b->setSiblingIndex(0);
  EXPECT_EQ(canvas->child(0), b);
  a->setAsLastSibling();
  EXPECT_EQ(a->siblingIndex(), 1);
}

TEST_F(NodeTest, ActiveInHierarchyNeedsEveryParent) {
  Node* p = scene().createNode("p");
  Node* c = p->createChild("c");
  p->setActive(false);
  // Switching the parent off leaves the child's own flag untouched; only the flag combined over
  // the ancestors turns false.
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(c->activeInHierarchy());
}

TEST_F(NodeTest, WorldTransformComposesParents) {
  Node* p = scene().createNode("p");
  p->setLocalPosition({100, 0, 0});
  p->setLocalEulerZ(90);
  p->setLocalScale({2, 2, 1});
  Node* c = p->createChild("c");
  c->setLocalPosition({10, 0, 0});
  // Scale comes first, then rotation, then translation: (10, 0, 0) doubles to (20, 0, 0), a
  // quarter turn makes it (0, 20, 0), and the parent's position moves it to (100, 20, 0).
  expectNear(c->worldPosition(), {100, 20, 0});
  // Setting a world position runs the same steps backwards: (-100, 0, 0) relative to the parent
  // turns back to (0, 100, 0) and halves to (0, 50, 0).
  c->setWorldPosition({0, 0, 0});
  expectNear(c->localPosition(), {0, 50, 0});
  EXPECT_NEAR(c->worldRotation().eulerZ(), 90, 1e-3);
  // With true as second argument the node stays where it is in the world, so its local values have
  // to take over the rotation of 90 and the scale of 2 that came from the parent.
  c->setParent(nullptr, true);
  expectNear(c->worldPosition(), {0, 0, 0});
  EXPECT_NEAR(c->localEulerZ(), 90, 1e-3);
  expectNear(c->localScale(), {2, 2, 1});
}

// World matrices are kept between calls: every way a transform can change must reach the nodes below.
TEST_F(NodeTest, KeptWorldMatricesFollowEveryChangeAboveThem) {
  Node* a = scene().createNode("a");
  Node* b = a->createChild("b");
  Node* c = b->createChild("c");
  Node* other = scene().createNode("other");
  // Matters only once b is moved under it. That move keeps b's local position (100, -5, 0), so b
  // lands at y 995 and c, 3 above it, at 998.
  other->setLocalPosition({0, 1000, 0});
  c->setLocalPosition({1, 0, 0});
  // The changes add up: each case starts from the state the one before it left, so reordering,
  // removing or inserting a case alters the expected values of those that follow.
  struct Case {
    const char* change;
    std::function<void()> apply;
    Vec3 expected;  // c's world position afterwards
  } cases[] = {
      {"grandparent moved",
       [&] {
         a->setLocalPosition({10, 0, 0});
       },
       {11, 0, 0}},
      {"parent scaled",
       [&] {
         // The scale stretches c's offset inside b but not b's own place: 10 + 3 * 1 = 13.
         b->setLocalScale({3, 3, 3});
       },
       {13, 0, 0}},
      {"grandparent turned", [&] { a->setLocalEulerZ(90); }, {10, 3, 0}},
      {"parent rotated", [&] { b->setLocalRotation(Quat::fromEulerZ(-90)); }, {13, 0, 0}},
      {"grandparent's matrix set",
       [&] {
         // Replaces a's position, turn and scale together. Only b's turn of -90 is left, so c's
         // offset of 3 points down: 5 - 3 = 2.
         a->setLocalMatrix(Mat4::trs({0, 5, 0}, {}, {1, 1, 1}));
       },
       {0, 2, 0}},
      {"parent placed in the world",
       [&] {
         // b's turn and scale stay, so c hangs 3 below the new place. Under a, which sits at y 5,
         // b's local position becomes (100, -5, 0).
         b->setWorldPosition({100, 0, 0});
       },
       {100, -3, 0}},
      {"parent turned in the world", [&] { b->setWorldRotation(Quat::fromEulerZ(90)); }, {100, 3, 0}},
      {"parent moved under another node", [&] { b->setParent(other); }, {100, 998, 0}},
      {"node itself moved",
       [&] {
         // b is turned by 90 and scaled by 3, so c's offset (0, 1, 0) becomes (-3, 0, 0), measured
         // from b at (100, 995, 0).
         c->setLocalPosition({0, 1, 0});
       },
       {97, 995, 0}},
  };
  for (auto& k : cases) {
    // Read every matrix first, so that each one is kept when the change comes.
    (void)a->worldMatrix();
    (void)b->worldMatrix();
    (void)c->worldMatrix();
    k.apply();
    SCOPED_TRACE(k.change);
    expectNear(c->worldPosition(), k.expected, 1e-3f);
    // The position and the matrix are read separately, so that a stale value in either one shows
    // up.
    expectNear(c->worldMatrix().transformPoint({0, 0, 0}), k.expected, 1e-3f);
  }
  // A copy starts from the original's transform, under its new parent.
  Node* copy = scene().instantiate(*b, a);
  // The expected place uses b's local matrix under a, not b's world matrix, because b itself hangs
  // under other by now. The point (0, 1, 0) is c's last local position.
  expectNear(copy->child(0)->worldPosition(),
             a->worldMatrix().transformPoint(b->localMatrix().transformPoint({0, 1, 0})), 1e-3f);
}

TEST_F(NodeTest, MatrixRoundTripSetsPositionRotationAndScale) {
  Node* n = scene().createNode("n");
  Mat4 m = Mat4::trs({1, 2, 3}, Quat::fromEuler({10, 20, 30}), {0.5f, 0.5f, 0.5f});
  n->setLocalMatrix(m);
  expectNear(n->localPosition(), {1, 2, 3});
  expectNear(n->localScale(), {0.5f, 0.5f, 0.5f});
  Vec3 p{1, 1, 1};
  // Compares where a point lands and not the angles, since different Euler triples can describe
  // the same rotation.
  expectNear(n->localMatrix().transformPoint(p), m.transformPoint(p));
}

TEST_F(NodeTest, InstantiateCopiesTreeComponentsAndRunsCreate) {
  Node* t = scene().createNode("template");
  t->setLocalPosition({5, 6, 0});
  t->addComponent<Counter>()->value = 7;
  t->createChild("child")->addComponent<Counter>();
  Node* copy = scene().instantiate(*t, nullptr);
  auto* c = copy->getComponent<Counter>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value, 7);
  EXPECT_EQ(c->created, 2);  // copied after its own onCreate, then onCreate again on the copy
  EXPECT_NE(copy->findChild("child")->getComponent<Counter>(), nullptr);
  expectNear(copy->localPosition(), {5, 6, 0});
  // Writing to the copy must not reach the template: the two components share no state after the
  // copy.
  c->value = 1;
  EXPECT_EQ(t->getComponent<Counter>()->value, 7);
}

class ActiveAtCreate : public Behaviour<ActiveAtCreate> {
 public:
  SW_COMPONENT(ActiveAtCreate)
  bool activeAtCreate = false;
  bool startedOnce = false;

 protected:
  // Looks at the whole chain of parents. The component sits on a child, so the flag given to the
  // copy's root has to be in place before the child's onCreate runs.
  void onCreate() override { activeAtCreate = node().activeInHierarchy(); }
  void onStart() override { startedOnce = true; }
};

TEST_F(NodeTest, InstantiateTakesTheCopysActiveFlagBeforeItsOnCreate) {
  struct Case {
    bool templateActive;
    int given;  // -1: the two-argument form, which keeps the template's flag
    bool copyActive;
  };
  const Case cases[] = {{false, 1, true}, {false, 0, false},  {true, 0, false},
                        {true, 1, true},  {false, -1, false}, {true, -1, true}};
  for (const Case& c : cases) {
    Node* t = scene().createNode("template");
    t->createChild("child")->addComponent<ActiveAtCreate>();
    t->setActive(c.templateActive);
    // The flag goes in with the call because setting it afterwards would be too late for onCreate.
    Node* copy =
        c.given < 0 ? scene().instantiate(*t, nullptr) : scene().instantiate(*t, nullptr, c.given == 1);
    auto* probe = copy->findChild("child")->getComponent<ActiveAtCreate>();
    EXPECT_EQ(copy->activeSelf(), c.copyActive);
    EXPECT_EQ(t->activeSelf(), c.templateActive);
    EXPECT_EQ(probe->activeAtCreate, c.copyActive);
    // onStart waits for a frame and is skipped below an inactive root, so startedOnce follows the
    // copy's flag.
    engine.frame(1.0 / 60);
    EXPECT_EQ(probe->startedOnce, c.copyActive);
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

class Linker : public Behaviour<Linker> {
 public:
  SW_COMPONENT(Linker)
  Watch<Node> inside;
  Watch<Node> outside;
  Watch<Counter> counter;
  bool remappedBeforeCreate = false;
  std::vector<Watch<Node>> many;
  // Names the three single references and the list. The remappedBeforeCreate flag is a plain
  // result of onCreate and is left out.
  void visitFields(FieldVisitor& v) override {
    v.field("inside", inside);
    v.field("outside", outside);
    v.field("counter", counter);
    v.field("many", many);
  }

 protected:
  // On the template counter is still empty at this point, which gives false. On the copy it gives
  // true only if the reference was already filled in when onCreate ran.
  void onCreate() override { remappedBeforeCreate = counter && counter->node().name() == "child"; }
};

TEST(InstantiateTest, ReferencesInsideTheCopyPointAtTheCopiesBeforeOnCreate) {
  Engine engine;
  engine.registerScene(0, "a", [](Scene&) {});
  engine.loadScene(0);
  Scene& s = *engine.activeScene();
  Node* elsewhere = s.createNode("elsewhere");
  Node* t = s.createNode("template");
  Node* child = t->createChild("child");
  auto* link = t->addComponent<Linker>();
  link->inside = child;
  link->outside = elsewhere;
  link->counter = child->addComponent<Counter>();
  // Mixes a node inside the template, one outside it and the template's root, so the copied list
  // must change elements 0 and 2 and keep element 1.
  link->many = {child, elsewhere, t};
  Node* copy = s.instantiate(*t, nullptr);
  auto* copied = copy->getComponent<Linker>();
  EXPECT_EQ(copied->inside.get(), copy->findChild("child"));
  EXPECT_EQ(copied->outside.get(), elsewhere);
  EXPECT_EQ(copied->counter.get(), copy->findChild("child")->getComponent<Counter>());
  EXPECT_TRUE(copied->remappedBeforeCreate);
  ASSERT_EQ(copied->many.size(), 3u);
  EXPECT_EQ(copied->many[0].get(), copy->findChild("child"));
  EXPECT_EQ(copied->many[1].get(), elsewhere);
  EXPECT_EQ(copied->many[2].get(), copy);
  // The template keeps its own references.
  EXPECT_EQ(link->inside.get(), child);
  EXPECT_EQ(link->many[2].get(), t);
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// A point goes through the world: out by the first node's matrix, then in by the inverse of the
// second's. For label to elsewhere, (10, -20) doubles to (20, -40), moves up 100 to (20, 60), and
// is (70, 60) seen from x -50.
TEST_F(NodeTest, PointsConvertBetweenTheSpacesOfTwoNodes) {
  Node* content = scene().createNode("content");
  content->setLocalPosition({0, 100, 0});
  content->setLocalScale({2, 2, 1});
  Node* label = content->createChild("label");
  label->setLocalPosition({10, -20, 0});
  label->setLocalEulerZ(90);
  Node* elsewhere = scene().createNode("elsewhere");
  elsewhere->setLocalPosition({-50, 0, 0});
  struct Case {
    Node* from;
    Node* to;
    Vec3 point;
    Vec3 expected;
  };
  const Case cases[] = {
      {label, content, {0, 0, 0}, {10, -20, 0}},
      {label, content, {5, 0, 0}, {10, -15, 0}},   // turned a quarter: x runs along the content's y
      {content, label, {10, -15, 0}, {5, 0, 0}},   // and back
      {label, elsewhere, {0, 0, 0}, {70, 60, 0}},  // content scales by 2 and sits 100 up
      {label, label, {3, 4, 0}, {3, 4, 0}},
  };
  for (const Case& c : cases) {
    auto p = c.from->convertPointTo(c.point, *c.to);
    ASSERT_TRUE(p.has_value());
    expectNear(*p, c.expected);
  }
  // A scale of 0 flattens x and y, so the label's world matrix has no inverse and no point in its
  // space can be given; the result is empty.
  content->setLocalScale({0, 0, 1});
  EXPECT_FALSE(elsewhere->convertPointTo({0, 0, 0}, *label).has_value());
}

class Tally : public Behaviour<Tally> {
 public:
  SW_COMPONENT(Tally)
  int total = 0;
  void add(int n) { total += n; }
};

TEST_F(NodeTest, AWhileAliveCallbackCallsItsComponentUntilTheComponentIsFreed) {
  Node* node = scene().createNode("page");
  auto* tally = node->addComponent<Tally>();
  // whileAlive takes either a member function or a callable that receives the component as its
  // first argument. Both results are plain functions of the remaining arguments.
  std::function<void(int)> byOperation = tally->whileAlive(&Tally::add);
  int calls = 0;
  std::function<void(int)> byFunction = tally->whileAlive([&calls](Tally* self, int n) {
    ++calls;
    self->add(10 * n);
  });
  byOperation(2);
  byFunction(3);
  // The member function adds 2 and the lambda adds 10 * 3, which makes 32.
  EXPECT_EQ(tally->total, 32);
  EXPECT_EQ(calls, 1);
  node->destroy();
  engine.frame(1.0 / 60);  // freed at the end of the frame
  // The callbacks outlive the component (a button, a load, an animation kept them): they do nothing now.
  byOperation(1);
  byFunction(1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sw
