/*
 * Exercises the node tree: path lookup, child order, immediate and deferred destruction, cloning,
 * activity, reparenting and the geometry of rects. Tests on NodeFixture run inside a TestApp with
 * a loaded scene, which they need for frames, tasks and root-level nodes. The plain tests use free
 * nodes on the stack, where world coordinates can be worked out by hand. Weak handles are used to
 * see whether an object is still alive, because a plain reference dangles once its node has been
 * destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Behaviour.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Toggle.h"

using namespace engine;

namespace {

constexpr float Eps = 1e-3f;

void ExpectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, Eps);
    EXPECT_NEAR(actual.y, expected.y, Eps);
}

// The shared list helper of the screens: destroys children from `start` on, counting again after
// each call, so only an immediate destroy ends the loop.
void CleanChild(Node& container, const std::function<void(Node*)>& destroy, std::size_t start, int guard = 100) {
    while (container.ChildCount() > start && guard-- > 0) destroy(container.Child(start));
}

// A row controller whose Label points into its own subtree.
struct Row : Behaviour {
    // Copying a Row copies this handle as it is, still aimed at the template's Text.
    // RemapReferences then redirects it to the matching Text in the clone; without that override a
    // cloned row would write into its template.
    Weak<Text> Label;
    // Counts Awake calls so that a test can tell an inactive row, which stays at 0, from one that
    // has been activated.
    int awakeCount = 0;
    void Awake() override { ++awakeCount; }
    void RemapReferences(const CloneMap& map) override { map.Remap(Label); }
};

// Gives each test a fresh app with the tree Canvas/Top. Top deliberately has two children called
// Container, which the lookup test uses to show how duplicate names are resolved.
struct NodeFixture : ::testing::Test {
    TestApp app;
    Node* root = nullptr;
    void SetUp() override {
        app.Scenes().Register("Main", [](Scene& scene) {
            Node& canvas = enginetest::AddCanvas(scene);
            Node& top = canvas.AddChild("Top");
            top.AddChild("Container").AddChild("ReadyCountDown");
            top.AddChild("Container").AddChild("Second");
        });
        app.LoadScene("Main");
        root = app.Find("Canvas");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use root
        // without checking it.
        ASSERT_NE(root, nullptr);
    }
};

}  // namespace

TEST_F(NodeFixture, FindResolvesPathsOverChildNamesAndReturnsNullWhenAbsent) {
    Node* countdown = root->Find("Top/Container/ReadyCountDown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->Name(), "ReadyCountDown");
    EXPECT_EQ(countdown->Path(), "Canvas/Top/Container/ReadyCountDown");
    EXPECT_EQ(root->Find(""), root);
    // The first child named Container wins, so the second one's child is not found this way.
    EXPECT_EQ(root->Find("Top/Container/Second"), nullptr);
    EXPECT_EQ(root->Find("Top/Missing/ReadyCountDown"), nullptr);
    EXPECT_EQ(root->Find("Top/Container/ReadyCountDown/Deeper"), nullptr);
    // Unlike Find, this takes a bare name and searches the whole subtree, so it reaches the node
    // under the second Container.
    EXPECT_NE(root->FindDescendant("Second"), nullptr);
    // Paths given to the app start with the name of a root node, whereas those given to a node
    // start with the name of its child.
    EXPECT_EQ(app.Find("Canvas/Top/Container/ReadyCountDown"), countdown);
    EXPECT_EQ(app.Find("NoRoot/Top"), nullptr);
}

TEST_F(NodeFixture, CleanChildWithImmediateDestroyEmptiesFromTheStartIndex) {
    Node& container = root->AddChild("List");
    for (int i = 0; i < 5; ++i) container.AddChild("Row" + std::to_string(i));
    std::vector<Weak<Node>> rows;
    // Handles are taken before anything is destroyed, since they are what later tells the
    // surviving rows from the destroyed ones.
    for (auto& c : container.Children()) rows.emplace_back(c.get());
    // Each destroy moves the next row down to index 2, so the loop removes Row2, Row3 and Row4 in
    // turn and leaves the two before the start index.
    CleanChild(container, [](Node* n) { DestroyImmediate(n); }, 2);
    ASSERT_EQ(container.ChildCount(), 2u);
    EXPECT_EQ(container.Child(0)->Name(), "Row0");
    EXPECT_EQ(container.Child(1)->Name(), "Row1");
    EXPECT_TRUE(rows[1]);
    EXPECT_FALSE(rows[2]);
    EXPECT_FALSE(rows[4]);
    CleanChild(container, [](Node* n) { DestroyImmediate(n); }, 0);
    EXPECT_EQ(container.ChildCount(), 0u);
}

TEST_F(NodeFixture, DeferredDestroyKeepsTheChildUntilTheEndOfTheFrame) {
    Node& container = root->AddChild("List");
    for (int i = 0; i < 3; ++i) container.AddChild("Row" + std::to_string(i));
    // With a deferred destroy the count does not drop, so a CleanChild loop would never end.
    CleanChild(container, [](Node* n) { Destroy(n); }, 0, 10);
    // The guard let the loop run ten times, and each time Child(0) was the same, still attached
    // row. That is why the frame below removes just one row, not three.
    EXPECT_EQ(container.ChildCount(), 3u);
    EXPECT_TRUE(container.Child(0)->IsDestroyPending());
    app.Frame();
    EXPECT_EQ(container.ChildCount(), 2u);
}

TEST_F(NodeFixture, SetSiblingIndexReordersChildren) {
    Node& list = root->AddChild("List");
    for (const char* n : {"A", "B", "C", "D"}) list.AddChild(n);
    auto names = [&] {
        std::string s;
        for (auto& c : list.Children()) s += c->Name();
        return s;
    };
    // The index is the place in the finished list, counted after the node has been taken out.
    // Moving D from the front to 2 leaves ABC and inserts it before C, giving ABDC. A negative
    // index such as -5 is clamped to the front.
    list.Find("D")->SetSiblingIndex(0);
    EXPECT_EQ(names(), "DABC");
    list.Find("D")->SetSiblingIndex(2);
    EXPECT_EQ(names(), "ABDC");
    list.Find("A")->SetAsLastSibling();
    EXPECT_EQ(names(), "BDCA");
    list.Find("C")->SetSiblingIndex(-5);
    EXPECT_EQ(names(), "CBDA");
    EXPECT_EQ(list.Find("D")->SiblingIndex(), 2);
}

TEST_F(NodeFixture, InstantiateCopiesTheSubtreeComponentsAndInnerReferences) {
    Node& tmpl = root->AddChild("RowTemplate");
    // Keeping the template inactive holds back Awake on it and, because the flag is copied, on the
    // clone as well, until the clone is switched on.
    tmpl.SetActive(false);
    tmpl.SetSize({120, 40});
    tmpl.SetRotation(90);
    Node& label = tmpl.AddChild("Label");
    label.AddComponent<Text>("640*480", 16);
    Node& check = tmpl.AddChild("Check");
    auto& row = tmpl.AddComponent<Row>();
    row.Label = &label.Get<Text>();
    auto& toggle = tmpl.AddComponent<Toggle>();
    toggle.SetCheckGraphic(&check);
    // The listener captures this counter by reference, and so does its copy in the clone, so a
    // click on either toggle would raise the same number.
    int clicks = 0;
    toggle.OnValueChanged.AddListener([&](bool) { ++clicks; });
    EXPECT_EQ(row.awakeCount, 0);  // inactive template

    Node& container = root->AddChild("Container");
    Node& copy = Instantiate(tmpl, container);
    EXPECT_EQ(copy.Parent(), &container);
    EXPECT_FALSE(copy.ActiveSelf());
    EXPECT_EQ(copy.Size(), (Vec2{120, 40}));
    EXPECT_EQ(copy.Rotation(), 90);
    ASSERT_NE(copy.Find("Label"), nullptr);
    Row& copiedRow = copy.Get<Row>();
    // The clone's handle must equal the Text under the clone and differ from the template's. The
    // toggle's check graphic, two lines below, has to be redirected in the same way.
    EXPECT_EQ(copiedRow.Label.Get(), &copy.Find("Label")->Get<Text>());
    EXPECT_NE(copiedRow.Label.Get(), &label.Get<Text>());
    EXPECT_EQ(copy.Get<Toggle>().CheckGraphic(), copy.Find("Check"));
    EXPECT_EQ(copiedRow.awakeCount, 0);
    // Activation is what runs Awake here, and once only, for the clone's own Row.
    copy.SetActive(true);
    EXPECT_EQ(copiedRow.awakeCount, 1);
    copy.Get<Toggle>().SetIsOn(true);
    EXPECT_EQ(clicks, 1);  // listeners are copied with the component
    EXPECT_FALSE(toggle.IsOn());
    // Writing through the remapped handle changes the clone's text alone, which shows that the
    // Text component itself was duplicated and not shared.
    copiedRow.Label->SetContent("1280*720");
    EXPECT_EQ(label.Get<Text>().Content(), "640*480");
}

TEST_F(NodeFixture, InstantiateCopiesTaskSlotsAsEmpty) {
    struct Clicker : Behaviour {
        TaskSlot pending;
        int fired = 0;
        // The coroutine touches a member after its wait, so the component has to outlive the task
        // unless the task is stopped first.
        Task Later() {
            co_await Wait::Seconds(0.3);
            ++fired;
        }
    };
    Node& tmpl = root->AddChild("Item");
    auto& original = tmpl.AddComponent<Clicker>();
    // The task is started before cloning so that the slot being copied is really in use. A copied
    // slot that still referred to this task would let the clone stop the original's work.
    original.pending = original.StartTask(original.Later());
    Node& copy = Instantiate(tmpl, *root);
    auto& copied = copy.Get<Clicker>();
    EXPECT_FALSE(copied.pending.IsRunning());
    EXPECT_TRUE(original.pending.IsRunning());
    copied.pending = copied.StartTask(copied.Later());
    copied.pending.Stop();
    // Half a second is past the 0.3 second wait, so the original's task has finished, while the
    // clone's was stopped before it could count.
    app.RunFor(0.5);
    EXPECT_EQ(original.fired, 1);
    EXPECT_EQ(copied.fired, 0);
}

TEST_F(NodeFixture, GetOfAMissingComponentStopsWithAFixingMessage) {
    // The pattern wants the node's name, the problem and the remedy in that order. GetComponent is
    // the variant for optional components: it returns null instead of ending the process.
    EXPECT_DEATH(root->Get<Text>(), "Canvas.*no such component.*AddComponent");
}

TEST(NodeTree, MovingAFreeNodeToTheRootLevelStopsWithAMessage) {
    Node parent("Free");
    Node& child = parent.AddChild("Child");
    // A free tree belongs to no scene, so there is no root level to move the child to. The death
    // test runs this call in a child process, which leaves the tree here unchanged for the lines
    // below.
    EXPECT_DEATH(child.SetParent(nullptr), "free tree");
    Node& other = parent.AddChild("Other");
    child.SetParent(&other);  // within the free tree is fine
    EXPECT_EQ(child.Parent(), &other);
    EXPECT_EQ(parent.Find("Other/Child"), &child);
}

TEST_F(NodeFixture, ActiveInHierarchyFollowsAncestors) {
    Node* top = root->Find("Top");
    Node* leaf = root->Find("Top/Container/ReadyCountDown");
    top->SetActive(false);
    EXPECT_TRUE(leaf->ActiveSelf());
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    // A node is active in the hierarchy only if it and its ancestors are all switched on. Its own
    // flag is kept separately, so switching Top back on does not revive a leaf that was switched
    // off itself.
    leaf->SetActive(false);
    top->SetActive(true);
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    leaf->SetActive(true);
    EXPECT_TRUE(leaf->ActiveInHierarchy());
}

TEST_F(NodeFixture, GetComponentInChildrenSkipsInactiveUnlessAsked) {
    Node& a = root->AddChild("A");
    Node& b = a.AddChild("B");
    b.AddComponent<Text>("hidden");
    b.SetActive(false);
    EXPECT_EQ(a.GetComponentInChildren<Text>(), nullptr);
    EXPECT_NE(a.GetComponentInChildren<Text>(true), nullptr);
    EXPECT_EQ(a.GetComponentsInChildren<Text>(true).size(), 1u);
    // The upward search starts from an inactive node and still passes through A to reach the
    // canvas on the root.
    EXPECT_EQ(b.GetComponentInParent<Canvas>(), &root->Get<Canvas>());
    EXPECT_EQ(a.GetComponent<Text>(), nullptr);
}

TEST_F(NodeFixture, WeakHandlesTurnNullOnDestroy) {
    Node& a = root->AddChild("A");
    Text& text = a.AddChild("T").AddComponent<Text>("x");
    Weak<Node> node(&a);
    Weak<Text> component(&text);
    EXPECT_TRUE(node);
    // Destroying A takes its child T along, so the handle to the Text on T must turn null too.
    // From here on the references a and text dangle and must not be used.
    a.DestroyImmediate();
    EXPECT_FALSE(node);
    EXPECT_FALSE(component);
    EXPECT_EQ(node.Get(), nullptr);
}

TEST_F(NodeFixture, SetParentKeepsOrMovesTheWorldPosition) {
    Node& a = enginetest::AddBox(*root, "A", {100, 100}, {50, 50});
    Node& b = enginetest::AddBox(*root, "B", {10, 20}, {30, 30});
    b.SetRotation(30);
    // This is a copy of the corners, so it still holds the old values after the move. The rotation
    // makes the comparison cover orientation as well as position.
    const auto before = b.WorldCorners();
    b.SetParent(&a, true);
    EXPECT_EQ(b.Parent(), &a);
    const auto after = b.WorldCorners();
    for (int i = 0; i < 4; ++i) ExpectNear(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]);
    // Without a parent the node becomes a root of the scene it was already in, which works here
    // because the tree is not a free one.
    b.SetParent(nullptr);
    EXPECT_EQ(b.Parent(), nullptr);
    EXPECT_EQ(b.GetScene(), root->GetScene());
}

// Rect placement: anchors, pivot, rotation and mirroring, in display pixels.
TEST(NodeRect, WorldCornersFollowAnchorsPivotRotationAndScale) {
    // Anchored and pivoted at its top-left corner with no offset, the parent makes its own
    // coordinates equal to world coordinates, so the expected corners can be read directly within
    // its 200 by 100 area.
    Node parent("Parent");
    parent.SetAnchor({0, 0});
    parent.SetPivot({0, 0});
    parent.SetSize({200, 100});

    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        float rotation;
        Vec2 scale;
        Vec2 topLeft, bottomRight;  // world corners 0 and 2
    };
    // Size is added to the span between the anchors. With equal anchors it is the plain size;
    // stretched over 200 by 100 with (-20, -10) it gives 180 by 90, from (10, 5) to (190, 95). In
    // the rotated case the corner offset (-10, -5) from the centre (100, 50) turns into (-5, 10),
    // hence (95, 60).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, 0, {1, 1}, {90, 45}, {110, 55}},
        {"top-left pivot", {0, 0}, {0, 0}, {0, 0}, {5, 6}, {20, 10}, 0, {1, 1}, {5, 6}, {25, 16}},
        {"stretch with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, 0, {1, 1}, {10, 5}, {190, 95}},
        {"bottom stretch", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, 0, {1, 1}, {0, 70}, {200, 100}},
        // 90 degrees counter-clockwise on screen: the rect's top-left corner goes to the bottom-left.
        {"rotated 90", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, 90, {1, 1}, {95, 60}, {105, 40}},
        {"mirrored x", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, 0, {-1, 1}, {110, 45}, {90, 55}},
        {"scaled 2 about corner pivot", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 10}, 0, {2, 2}, {0, 0}, {40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = std::make_unique<Node>("Child");
        child->SetAnchors(c.anchorMin, c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetPosition(c.position);
        child->SetSize(c.size);
        child->SetRotation(c.rotation);
        child->SetScale(c.scale);
        // AddChild takes over the pointer, leaving child null, so later access goes through the
        // returned reference.
        Node& placed = parent.AddChild(std::move(child));
        const auto corners = placed.WorldCorners();
        ExpectNear(corners[0], c.topLeft);
        ExpectNear(corners[2], c.bottomRight);
        // Removes the child so that the next case starts with an empty parent.
        placed.DestroyImmediate();
    }
}

TEST(NodeRect, RotationReadsBackInZeroTo360) {
    Node node("N");
    // Whole turns are added or taken off until the angle lies from 0 up to but not including 360:
    // -90 reads as 270, 450 as 90, and 360 as 0.
    const std::pair<float, float> cases[] = {{-90, 270}, {360, 0}, {450, 90}, {180, 180}, {-180, 180}, {0, 0}};
    for (auto [set, read] : cases) {
        node.SetRotation(set);
        EXPECT_FLOAT_EQ(node.Rotation(), read) << set;
    }
    node.SetRotation(90);
    node.SetRotation(node.Rotation() + 90);  // composing quarter turns stays exact
    EXPECT_EQ(node.Rotation(), 180);
}

TEST(NodeRect, ContainsWorldPointHonoursRotation) {
    Node parent("Parent");
    parent.SetAnchor({0, 0});
    parent.SetPivot({0, 0});
    parent.SetSize({200, 200});
    Node& bar = parent.AddChild("Bar");
    bar.SetSize({100, 10});  // centred at (100, 100)
    EXPECT_TRUE(bar.ContainsWorldPoint({140, 100}));
    EXPECT_FALSE(bar.ContainsWorldPoint({100, 140}));
    // The bar covers x 50 to 150 and y 95 to 105 at first; a quarter turn swaps the two ranges, so
    // the two test points swap their answers.
    bar.SetRotation(90);
    EXPECT_FALSE(bar.ContainsWorldPoint({140, 100}));
    EXPECT_TRUE(bar.ContainsWorldPoint({100, 140}));
    bar.SetRotation(45);
    // Both points lie about 42.4 units from the centre. This one is along the bar, inside its half
    // length of 50; the next is straight across it, far beyond its half thickness of 5.
    EXPECT_TRUE(bar.ContainsWorldPoint({130, 70}));  // up and to the right, counter-clockwise
    EXPECT_FALSE(bar.ContainsWorldPoint({130, 130}));
}
