// Bind(this, &C::Method): the callable calls the method while the object lives and does nothing
// once it is destroyed, which is what every screen's callbacks rely on.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/Behaviour.h"
#include "engine/Bind.h"
#include "engine/Event.h"
#include "engine/Node.h"

namespace {

class Counter : public engine::Behaviour {
public:
    void Add(int amount) {
        Total += amount;
        if (Seen) *Seen += amount;
    }
    void AddTwice(int first, int second) { Total += first + second; }
    int Doubled(int value) const { return value * 2; }
    std::string Name() const { return "counter"; }
    int Total = 0;
    int* Seen = nullptr;  // outside the object, so a test can look after the object is gone
};

TEST(Bind, CallsTheMethodWhileTheObjectLivesAndNothingAfter) {
    auto root = std::make_unique<engine::Node>("Root");
    auto& counter = root->AddComponent<Counter>();
    std::function<void(int)> add = engine::Bind(&counter, &Counter::Add);
    std::function<void(int)> addWithFirst = engine::Bind(&counter, &Counter::AddTwice, 10);
    std::function<int(int)> doubled = engine::Bind(&counter, &Counter::Doubled);
    std::function<std::string()> name = engine::Bind(&counter, &Counter::Name);

    add(3);
    addWithFirst(4);
    EXPECT_EQ(counter.Total, 17);
    EXPECT_EQ(doubled(21), 42);
    EXPECT_EQ(name(), "counter");

    root.reset();
    // The object is gone: the calls are skipped and give back the result type's default.
    add(1);
    addWithFirst(1);
    EXPECT_EQ(doubled(21), 0);
    EXPECT_EQ(name(), "");
}

TEST(Bind, AsAnEventListenerItOutlivesTheComponentSafely) {
    engine::Event<int> changed;
    auto root = std::make_unique<engine::Node>("Root");
    auto& counter = root->AddComponent<Counter>();
    int seen = 0;
    counter.Seen = &seen;
    changed.AddListener(engine::Bind(&counter, &Counter::Add));
    changed.Invoke(5);
    EXPECT_EQ(seen, 5);
    root->RemoveComponent(counter);
    // A raw `this` capture would write into freed memory here (the ASan build shows it).
    changed.Invoke(5);
    EXPECT_EQ(seen, 5);
}

}  // namespace
