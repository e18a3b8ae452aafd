/*
 * Builds small node trees, lets the layout run, and compares the resulting sizes and positions
 * with numbers worked out by hand. Tests that use a TestApp register a scene builder, load it by
 * name, look nodes up by path, and call Frame after later changes. The others build a free Node
 * tree on the stack and start the layout themselves, through LayoutPass::RebuildSubtree or the
 * group's RebuildImmediately. AddSized supplies children with preferred sizes, and PlacedIn with
 * ExpectRect checks where they ended up, relative to the parent's top-left corner.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/ContentSizeFitter.h"
#include "engine/HVLayoutGroup.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutPass.h"
#include "engine/Node.h"
#include "engine/TestApp.h"

using namespace engine;

namespace {

constexpr float Eps = 1e-3f;

// The top-left corner and size of a node in its parent's rect (parent's top-left = (0,0)).
Rect PlacedIn(const Node& node) {
    // The node must have a parent, since the pointer is dereferenced unchecked. The corner goes
    // from node space through world space into parent space, and subtracting the parent's own Min
    // makes the result independent of the parent's pivot. Width and height come straight from the
    // node's local rect, so a rotation or scale on the node would not show in them.
    const Node& parent = *node.Parent();
    const Affine2D toParent = parent.WorldToLocal() * node.LocalToWorld();
    const Rect r = node.LocalRect();
    const Vec2 topLeft = toParent.Apply(r.Min()) - parent.LocalRect().Min();
    return {topLeft.x, topLeft.y, r.width, r.height};
}

void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, Eps);
    EXPECT_NEAR(actual.y, expected.y, Eps);
    EXPECT_NEAR(actual.width, expected.width, Eps);
    EXPECT_NEAR(actual.height, expected.height, Eps);
}

// The sizes are only preferences stored on a LayoutElement; a layout group decides what the node
// really gets. The returned reference points at a node owned by its parent.
Node& AddSized(Node& parent, const char* name, float w, float h) {
    Node& n = parent.AddChild(name);
    auto& e = n.AddComponent<LayoutElement>();
    e.SetPreferredWidth(w);
    e.SetPreferredHeight(h);
    return n;
}

}  // namespace

TEST(CanvasScaler, ShorterDisplaySideIs375UnitsInBothOrientations) {
    struct Case {
        int w, h;
        Vec2 reference;
        float scale;
        Vec2 canvasSize;
    };
    // The scale is the shorter display side over the shorter reference side: 1080 / 375 = 2.88,
    // and the long side becomes 2340 / 2.88 = 812.5 units. The second and third rows differ only
    // in the orientation of the reference, which must not change the result.
    const Case cases[] = {
        {1080, 2340, {375, 812}, 2.88f, {375, 812.5f}},
        {2340, 1080, {375, 812}, 2.88f, {812.5f, 375}},
        {2340, 1080, {812.5f, 375}, 2.88f, {812.5f, 375}},
        {375, 812, {375, 812}, 1, {375, 812}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TestApp app(c.w, c.h);
        app.Scenes().Register("S", [&](Scene& s) {
            enginetest::AddCanvas(s).AddComponent<CanvasScaler>().SetReferenceResolution(c.reference);
        });
        app.LoadScene("S");
        Node* canvas = app.Find("Canvas");
        EXPECT_NEAR(canvas->Get<Canvas>().ScaleFactor(), c.scale, 1e-4);
        EXPECT_NEAR(canvas->RectSize().x, c.canvasSize.x, 1e-2);
        EXPECT_NEAR(canvas->RectSize().y, c.canvasSize.y, 1e-2);
        const auto corners = canvas->WorldCorners();
        // World corners are in display pixels, so the bottom-right canvas corner must land on the
        // display's own size: 812.5 * 2.88 = 2340.
        EXPECT_NEAR(corners[2].x, static_cast<float>(c.w), 1e-2);
        EXPECT_NEAR(corners[2].y, static_cast<float>(c.h), 1e-2);
        EXPECT_EQ(app->IsPortrait(), c.w < c.h);
    }
}

TEST(Layout, ColumnAndRowSwitchedAtRunTime) {
    TestApp app;
    app.Scenes().Register("S", [](Scene& s) {
        Node& canvas = enginetest::AddCanvas(s);
        Node& main = canvas.AddChild("Main");
        main.StretchToParent();
        auto& group = main.AddComponent<HVLayoutGroup>();
        group.SetChildForceExpandHeight(false);
        group.SetChildForceExpandWidth(false);
        // The heights add up to exactly 812 (406 + 5 + 401), so the column is filled with nothing
        // left over, and each child starts where the one before ends: 0, 406, 411.
        AddSized(main, "Video", 375, 406);
        AddSized(main, "Divider", 375, 5);
        AddSized(main, "Camera", 375, 401);
    });
    app.LoadScene("S");
    Node* video = app.Find("Canvas/Main/Video");
    Node* divider = app.Find("Canvas/Main/Divider");
    Node* camera = app.Find("Canvas/Main/Camera");
    ExpectRect(PlacedIn(*video), {0, 0, 375, 406});
    ExpectRect(PlacedIn(*divider), {0, 406, 375, 5});
    ExpectRect(PlacedIn(*camera), {0, 411, 375, 401});

    // Landscape: a row, children forced to the full height.
    app->SetDisplaySize(812, 375);
    auto& group = app.Find("Canvas/Main")->Get<HVLayoutGroup>();
    group.SetIsVertical(false);
    group.SetChildForceExpandHeight(true);
    // Only the widths are replaced. The preferred heights are still 406, 5 and 401 from the
    // column, yet all three must come out 375 high because height expansion is now on.
    video->Get<LayoutElement>().SetPreferredWidth(406);
    divider->Get<LayoutElement>().SetPreferredWidth(5);
    camera->Get<LayoutElement>().SetPreferredWidth(401);
    // The setters above are followed by one frame, which has to bring the new display size,
    // direction and preferred widths into the rects before they are read.
    app.Frame();
    ExpectRect(PlacedIn(*video), {0, 0, 406, 375});
    ExpectRect(PlacedIn(*divider), {406, 0, 5, 375});
    ExpectRect(PlacedIn(*camera), {411, 0, 401, 375});
}

TEST(Layout, SpacingPaddingExpansionShrinkingAndInactiveChildren) {
    Node parent("Row");
    parent.SetAnchor({0, 0});
    parent.SetPivot({0, 0});
    parent.SetSize({300, 50});
    auto& group = parent.AddComponent<HVLayoutGroup>();
    group.SetIsVertical(false);
    group.SetSpacing(10);
    group.SetPadding(Padding{5, 5, 4, 6});
    Node& a = AddSized(parent, "A", 50, 20);
    Node& b = AddSized(parent, "B", 100, 20);
    // At a preferred width of 1000 this child would upset every number below if the group counted
    // it; being inactive, it must take neither width nor spacing.
    Node& hidden = AddSized(parent, "Hidden", 1000, 20);
    hidden.SetActive(false);

    // Force expand: the 130 free units (290 inner - 10 spacing - 150 preferred) are shared
    // equally; the cross axis fills 40.
    LayoutPass::RebuildSubtree(parent);
    // Each child gets 130 / 2 = 65 on top of its preferred width, so A is 115 wide and B 165. B
    // starts at 5 + 115 + 10 = 130, and the height is 50 - 4 - 6 = 40.
    ExpectRect(PlacedIn(a), {5, 4, 115, 40});
    ExpectRect(PlacedIn(b), {130, 4, 165, 40});

    // No expansion, centred run and cross axis.
    group.SetChildForceExpandWidth(false);
    group.SetChildForceExpandHeight(false);
    group.SetChildAlignment(TextAlignment::MiddleCenter);
    group.RebuildImmediately();
    // The run is 50 + 10 + 100 = 160 wide, leaving 130 of the inner 290. Half of that plus the
    // left padding puts A at 65 + 5 = 70. Across, (40 - 20) / 2 plus the top padding gives 14.
    ExpectRect(PlacedIn(a), {70, 14, 50, 20});
    ExpectRect(PlacedIn(b), {130, 14, 100, 20});

    // Too little room: sizes go from preferred towards minimum.
    a.Get<LayoutElement>().SetMinWidth(40);
    b.Get<LayoutElement>().SetMinWidth(40);
    parent.SetSize({100, 50});  // inner 90 = 40 + 40 + 10
    group.RebuildImmediately();
    EXPECT_NEAR(a.Width(), 40, Eps);
    EXPECT_NEAR(b.Width(), 40, Eps);

    // A flexible child takes the space left over.
    parent.SetSize({300, 50});
    b.Get<LayoutElement>().SetFlexibleWidth(1);
    group.RebuildImmediately();
    // Width expansion is still off, so A stays at its preferred 50 while B, the one with a
    // flexible width, takes all 130 free units: 100 + 130 = 230.
    EXPECT_NEAR(a.Width(), 50, Eps);
    EXPECT_NEAR(b.Width(), 230, Eps);
}

TEST(Layout, WithoutChildControlTheGroupOnlyPlaces) {
    Node parent("Column");
    parent.SetAnchor({0, 0});
    parent.SetPivot({0, 0});
    parent.SetSize({200, 300});
    auto& group = parent.AddComponent<HVLayoutGroup>();
    group.SetChildControlWidth(false);
    group.SetChildControlHeight(false);
    group.SetChildForceExpandHeight(false);
    group.SetChildForceExpandWidth(false);
    Node& a = parent.AddChild("A");
    a.SetSize({80, 30});
    Node& b = parent.AddChild("B");
    b.SetSize({60, 40});
    // With control off on both axes the children keep the sizes set by hand, and the group uses
    // those sizes to stack them: B starts at 30, the height of A.
    group.RebuildImmediately();
    ExpectRect(PlacedIn(a), {0, 0, 80, 30});
    ExpectRect(PlacedIn(b), {0, 30, 60, 40});
}

TEST(Layout, ContentSizeFitterGrowsAListWithItsRows) {
    TestApp app;
    app.Scenes().Register("S", [](Scene& s) {
        Node& canvas = enginetest::AddCanvas(s);
        Node& content = canvas.AddChild("Content");
        // The anchors span the parent's width along its top edge, so a size of 0 in x means full
        // width. The pivot at the top keeps that edge in place while the height grows downwards.
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        content.SetSize({0, 0});
        auto& group = content.AddComponent<HVLayoutGroup>();
        group.SetSpacing(8);
        group.SetChildForceExpandHeight(false);
        content.AddComponent<ContentSizeFitter>();
        // No useful width is given here; the rows reach 375 because width expansion was left on.
        // They share one name, so the checks reach them by index.
        for (int i = 0; i < 4; ++i) AddSized(content, "Row", -1, 60);
    });
    app.LoadScene("S");
    Node* content = app.Find("Canvas/Content");
    EXPECT_NEAR(content->Height(), 4 * 60 + 3 * 8, Eps);
    EXPECT_NEAR(content->Width(), 375, Eps);
    EXPECT_NEAR(content->Child(3)->Width(), 375, Eps);
    // The immediate destroy removes the row before the next frame, whose layout must then drop one
    // row and one gap: 264 becomes 3 * 60 + 2 * 8 = 196.
    content->Child(3)->DestroyImmediate();
    app.Frame();
    EXPECT_NEAR(content->Height(), 3 * 60 + 2 * 8, Eps);
}

TEST(Layout, NestedGroupsUseTheirContentAsPreferredSize) {
    Node outer("Outer");
    outer.SetAnchor({0, 0});
    outer.SetPivot({0, 0});
    outer.SetSize({300, 400});
    auto& og = outer.AddComponent<HVLayoutGroup>();
    og.SetChildForceExpandHeight(false);
    Node& inner = outer.AddChild("Inner");
    auto& ig = inner.AddComponent<HVLayoutGroup>();
    ig.SetSpacing(10);
    ig.SetChildForceExpandHeight(false);
    AddSized(inner, "A", -1, 30);
    AddSized(inner, "B", -1, 50);
    AddSized(outer, "After", -1, 20);
    LayoutPass::RebuildSubtree(outer);
    // Inner has no LayoutElement, so its height has to come from its own children: 30 + 10 + 50 =
    // 90. The outer group needs that figure before it can place After at 90, and the rest of its
    // 400 units stays empty because height expansion is off.
    EXPECT_NEAR(inner.Height(), 90, Eps);
    ExpectRect(PlacedIn(*outer.Find("After")), {0, 90, 300, 20});
    ExpectRect(PlacedIn(*inner.Find("B")), {0, 40, 300, 50});
}
