/*
 * Loads, unloads and swaps scenes through the SceneManager and checks which lifecycle calls come,
 * in what order and in which frame. Scene builders attach Journal behaviours that all write to the
 * fixture's one journal, and tests compare that list or search it after stepping frames. Requests
 * made on app.Scenes() take effect only as frames end, so those tests step app.Frame() themselves.
 * The helpers on app itself also run the frames, so their result can be checked right after the
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Behaviour.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/TestApp.h"

using namespace engine;

namespace {

// Records its lifecycle calls into a shared journal, prefixed with the node name.
struct Journal : Behaviour {
    // Set by the scene builder right after AddComponent; while it is null, nothing is recorded.
    std::vector<std::string>* journal = nullptr;
    void Note(const char* what) {
        if (journal) journal->push_back(GetNode().Name() + ":" + what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        // Only the first Update is noted, so expected lists don't depend on how many frames ran.
        if (!updated) Note("Update");
        updated = true;
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    // A test sets this back to false to see whether Update still runs from that point on.
    bool updated = false;
};

// Registers four scenes of the same shape: a root named Canvas, then a root named after the scene.
// That creation order is the order in which their journal entries are expected.
struct SceneFixture : ::testing::Test {
    std::vector<std::string> journal;  // outlives the app, whose teardown still writes to it
    TestApp app;

    void SetUp() override {
        for (const char* name : {"Layout", "Home", "Detail", "Index"}) {
            // The builder runs when the scene is loaded, not here. It keeps the name as a pointer,
            // which stays valid because it points to a string literal.
            app.Scenes().Register(name, [this, name](Scene& scene) {
                Node& canvas = enginetest::AddCanvas(scene);
                canvas.AddComponent<Journal>().journal = &journal;
                // Note reads the node's name at each call, so renaming after the Journal was added
                // still gives entries that start with Canvas.
                canvas.SetName(std::string("Canvas"));
                scene.CreateRoot(std::string(name) + "Root").AddComponent<Journal>().journal = &journal;
            });
        }
    }
};

}  // namespace

TEST_F(SceneFixture, SyncLoadActivatesAtEndOfFrameAndRunsFromTheNextFrame) {
    std::vector<std::string> loaded;
    app.Scenes().SceneLoaded.AddListener([&](Scene& s, LoadSceneMode) { loaded.push_back(s.Name()); });
    ASSERT_TRUE(app.Scenes().LoadScene("Home"));
    EXPECT_EQ(app.Scenes().SceneCount(), 0);  // nothing until the frame ends
    app.Frame();
    EXPECT_EQ(app.Scenes().SceneCount(), 1);
    EXPECT_EQ(loaded, std::vector<std::string>{"Home"});
    // Each root gets both Awake and OnEnable before the next root's Awake. Start and Update are
    // absent, as they wait for the next frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"Canvas:Awake", "Canvas:OnEnable", "HomeRoot:Awake", "HomeRoot:OnEnable"}));
    journal.clear();
    app.Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"Canvas:Start", "Canvas:Update", "HomeRoot:Start", "HomeRoot:Update"}));
    Scene* home = app.Scenes().GetSceneByName("Home");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->IsLoaded());
    EXPECT_EQ(home->RootCount(), 2u);
    EXPECT_NE(home->FindRoot("Canvas"), nullptr);
    EXPECT_EQ(home->FindRoot("Nope"), nullptr);
}

TEST_F(SceneFixture, UnknownSceneIsAnError) {
    auto sync = app.Scenes().LoadScene("Missing");
    EXPECT_FALSE(sync);
    // The error text has to name the scene that was asked for.
    EXPECT_NE(sync.Error().find("Missing"), std::string::npos);
    EXPECT_FALSE(app.Scenes().LoadSceneAsync("Missing"));
    EXPECT_FALSE(app.Scenes().UnloadScene("Missing"));
}

TEST_F(SceneFixture, AsyncLoadHeldBackStaysBelowOneUntilActivationIsAllowed) {
    auto result = app.Scenes().LoadSceneAsync("Home");
    ASSERT_TRUE(result);
    std::shared_ptr<AsyncOperation> op = *result;
    // Must be set before the frames run: a load that is allowed to activate is done at the second
    // frame end.
    op->SetAllowSceneActivation(false);
    // A counter rather than a flag, so that a second Completed call would show as 2.
    int completed = 0;
    op->Completed.AddListener([&] { ++completed; });
    EXPECT_FLOAT_EQ(op->Progress(), 0);
    for (int i = 0; i < 30; ++i) {
        app.Frame();
        EXPECT_LT(op->Progress(), 1.0f);
        EXPECT_FALSE(op->IsDone());
        EXPECT_EQ(app.Scenes().GetSceneByName("Home"), nullptr);
    }
    EXPECT_GE(op->Progress(), 0.9f);
    EXPECT_TRUE(journal.empty());  // built but not awake
    op->SetAllowSceneActivation(true);
    app.Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(op->Progress(), 1);
    EXPECT_EQ(completed, 1);
    EXPECT_NE(app.Scenes().GetSceneByName("Home"), nullptr);
    // Awake comes only with activation, 30 frames after the load began.
    EXPECT_EQ(journal.front(), "Canvas:Awake");
}

TEST_F(SceneFixture, AsyncLoadWithActivationAllowedTakesTwoFrameEnds) {
    auto op = *app.Scenes().LoadSceneAsync("Home");
    EXPECT_TRUE(app.Scenes().IsLoading("Home"));
    app.Frame();
    EXPECT_FALSE(op->IsDone());
    // The first frame end leaves the load at 0.9, the same level at which a held-back load stops;
    // the second one activates the scene.
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_TRUE(app.Scenes().IsLoading("Home"));
    EXPECT_EQ(app.Scenes().GetSceneByName("Home"), nullptr);
    app.Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(app.Scenes().IsLoading("Home"));
    // Asking about a name that was never registered gives false, not an error.
    EXPECT_FALSE(app.Scenes().IsLoading("Other"));
}

TEST_F(SceneFixture, UnloadAtEndOfFrameDestroysNodesAndKeepsLoadOrder) {
    app.LoadScene("Layout");
    app.LoadScene("Home");
    app.LoadScene("Detail");
    ASSERT_EQ(app.Scenes().SceneCount(), 3);
    EXPECT_EQ(app.Scenes().GetSceneAt(0)->Name(), "Layout");
    EXPECT_EQ(app.Scenes().GetSceneAt(2)->Name(), "Detail");
    // An index equal to the count is past the end and gives null.
    EXPECT_EQ(app.Scenes().GetSceneAt(3), nullptr);

    // During OnDestroy the unloading scene still counts as the last loaded one.
    int countSeenInDestroy = -1;
    // Stays empty, and the count above stays -1, if OnDestroy is never called.
    std::string lastSeenInDestroy;
    struct Spy : Behaviour {
        std::function<void()> onDestroy;
        void OnDestroy() override { onDestroy(); }
    };
    // The callback holds this test's locals by reference, so Detail has to be unloaded before the
    // test returns.
    app.Find("DetailRoot")->AddComponent<Spy>().onDestroy = [&] {
        countSeenInDestroy = app.Scenes().SceneCount();
        lastSeenInDestroy = app.Scenes().GetSceneAt(countSeenInDestroy - 1)->Name();
    };

    journal.clear();
    // True means the unload was accepted; the scene stays in the list until the frame ends.
    EXPECT_TRUE(app.Scenes().UnloadScene("Home"));
    EXPECT_TRUE(app.Scenes().UnloadScene("Detail"));
    EXPECT_EQ(app.Scenes().SceneCount(), 3);  // not before the frame ends
    app.Frame();
    EXPECT_EQ(app.Scenes().SceneCount(), 1);
    EXPECT_EQ(app.Scenes().GetSceneAt(0)->Name(), "Layout");
    // The unloads run in the order requested: Home has already left the list, while Layout and
    // Detail still count.
    EXPECT_EQ(countSeenInDestroy, 2);
    EXPECT_EQ(lastSeenInDestroy, "Detail");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "HomeRoot:OnDestroy"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "DetailRoot:OnDestroy"), journal.end());
    // Home is no longer loaded, so a second unload is refused.
    EXPECT_FALSE(app.Scenes().UnloadScene("Home"));
}

TEST_F(SceneFixture, UnloadByNameTakesTheMostRecentCopy) {
    app.LoadScene("Detail");
    app.LoadScene("Home");
    app.LoadScene("Detail");
    ASSERT_EQ(app.Scenes().SceneCount(), 3);
    app.UnloadScene("Detail");
    ASSERT_EQ(app.Scenes().SceneCount(), 2);
    // From Detail, Home, Detail the last one goes. Had the older copy been taken, Home would now
    // be at index 0.
    EXPECT_EQ(app.Scenes().GetSceneAt(0)->Name(), "Detail");
    EXPECT_EQ(app.Scenes().GetSceneAt(1)->Name(), "Home");
}

TEST_F(SceneFixture, SingleLoadClosesEverythingButSurvivors) {
    app.LoadScene("Layout");
    app.LoadScene("Home");
    Node* keeper = app.Find("HomeRoot");
    ASSERT_NE(keeper, nullptr);
    // Weak handles turn false once their node is destroyed, so they can be tested after the load,
    // when a plain pointer could dangle.
    Weak<Node> keeperHandle(keeper);
    // Has to come before the Single load, which destroys the nodes still belonging to the loaded
    // scenes.
    keeper->DontDestroyOnLoad();
    Weak<Node> layoutCanvas(app.Scenes().GetSceneByName("Layout")->FindRoot("Canvas"));
    app.LoadScene("Index", LoadSceneMode::Single);
    EXPECT_EQ(app.Scenes().SceneCount(), 1);
    EXPECT_EQ(app.Scenes().GetSceneAt(0)->Name(), "Index");
    EXPECT_FALSE(layoutCanvas);
    ASSERT_TRUE(keeperHandle);
    // Survivors live in a scene of their own that SceneCount leaves out, yet app.Find still
    // reaches them.
    EXPECT_EQ(keeperHandle->GetScene(), &app.Scenes().Survivors());
    EXPECT_EQ(app.Find("HomeRoot"), keeperHandle.Get());
    // Survivors keep updating.
    journal.clear();
    keeperHandle->Get<Journal>().updated = false;
    app.Frame();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "HomeRoot:Update"), journal.end());
}

TEST_F(SceneFixture, RootThatSurvivesLoadsFromItsOwnAwakeDoesNotHideTheNextRoot) {
    struct Runner : Behaviour {
        // Moves the root into the survivors' scene while the roots of its own scene are still
        // being woken. The nodes behind it must not be skipped when the list of roots shrinks.
        void Awake() override { GetNode().DontDestroyOnLoad(); }
    };
    app.Scenes().Register("WithRunner", [this](Scene& scene) {
        scene.CreateRoot("FrameTaskManager").AddComponent<Runner>();
        scene.CreateRoot("Next").AddComponent<Journal>().journal = &journal;
        scene.CreateRoot("Last").AddComponent<Journal>().journal = &journal;
    });
    app.LoadScene("WithRunner");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Next:Awake"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Last:Awake"), journal.end());
    EXPECT_EQ(app.Find("FrameTaskManager")->GetScene(), &app.Scenes().Survivors());
    // The node moved to another scene, so unloading the one that created it leaves it alone.
    app.UnloadScene("WithRunner");
    EXPECT_NE(app.Find("FrameTaskManager"), nullptr);
}

TEST_F(SceneFixture, BehaviourMayDestroyItsOwnNodeInAwake) {
    struct Duplicate : Behaviour {
        // The node is gone before its own Awake returns, so activation must not touch it
        // afterwards and must still go on to the next root.
        void Awake() override { GetNode().DestroyImmediate(); }
        void Start() override { ADD_FAILURE() << "a destroyed behaviour must not start"; }
    };
    app.Scenes().Register("Dup", [this](Scene& scene) {
        scene.CreateRoot("Second").AddComponent<Duplicate>();
        scene.CreateRoot("After").AddComponent<Journal>().journal = &journal;
    });
    app.LoadScene("Dup");
    // Only After is left.
    EXPECT_EQ(app.Scenes().GetSceneByName("Dup")->RootCount(), 1u);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "After:Start"), journal.end());
}

TEST_F(SceneFixture, DeactivatedNodesStopUpdatingAndGetDisableEnable) {
    app.LoadScene("Home");
    Node* root = app.Find("HomeRoot");
    journal.clear();
    root->SetActive(false);
    // OnDisable comes from within SetActive, with no frame in between.
    EXPECT_EQ(journal, std::vector<std::string>{"HomeRoot:OnDisable"});
    root->Get<Journal>().updated = false;
    app.Frames(2);
    EXPECT_FALSE(root->Get<Journal>().updated);
    root->SetActive(true);
    app.Frame();
    EXPECT_TRUE(root->Get<Journal>().updated);
    // There is no second Start: it came once after the load, and reactivation brings only OnEnable
    // and further updates.
    EXPECT_EQ(journal, (std::vector<std::string>{"HomeRoot:OnDisable", "HomeRoot:OnEnable", "HomeRoot:Update"}));
}

TEST_F(SceneFixture, BehaviourOnInactiveNodeAwakesOnlyWhenActivated) {
    app.Scenes().Register("Lazy", [this](Scene& scene) {
        Node& root = scene.CreateRoot("Lazy");
        Node& hidden = root.AddChild("Hidden");
        // Deactivated inside the builder, before the scene is activated, so loading it finds the
        // node inactive and skips Awake.
        hidden.SetActive(false);
        hidden.AddComponent<Journal>().journal = &journal;
    });
    app.LoadScene("Lazy");
    EXPECT_TRUE(journal.empty());
    app.Find("Lazy/Hidden")->SetActive(true);
    // Both calls run inside SetActive, Awake first, without waiting for a frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"Hidden:Awake", "Hidden:OnEnable"}));
}
