// The ownership rules of GstRef, seen through GStreamer's own reference counts: Adopt takes a
// reference without adding one, Ref adds one, Sink turns a floating reference into ours, a move
// carries the reference, Release hands it on, and an owner gives back exactly what it held.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <utility>

#include "platform/gst/GstRef.h"

namespace platform {
namespace {

class GstRefTest : public ::testing::Test {
protected:
    // GStreamer has to be initialised before the first bus, element or mini object is made; gtest
    // calls this once, ahead of the suite's first test.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// The tests compare exact numbers, which works because nothing but the test and its owners holds a
// reference to these buses.
int Count(GstBus* bus) { return GST_OBJECT_REFCOUNT_VALUE(bus); }

TEST_F(GstRefTest, AdoptTakesTheReferenceItIsGivenAndGivesItBackAtTheEnd) {
    GstBus* bus = gst_bus_new();
    gst_object_ref(bus);  // the test's own, to watch the count after the owner ends
    {
        auto owner = GstRef<GstBus>::Adopt(bus);
        EXPECT_EQ(owner.Get(), bus);
        // One is from gst_bus_new, now the owner's, and one is the test's from the line above. A
        // count of 3 would mean that Adopt had added its own.
        EXPECT_EQ(Count(bus), 2);
    }
    EXPECT_EQ(Count(bus), 1);
    gst_object_unref(bus);
}

TEST_F(GstRefTest, RefTakesANewReferenceAndLeavesTheLendersOwn) {
    GstBus* bus = gst_bus_new();
    {
        auto owner = GstRef<GstBus>::Ref(bus);
        EXPECT_EQ(Count(bus), 2);
    }
    // The count went 1, 2, 1: the owner dropped just the reference it had added, so the one from
    // gst_bus_new is still the test's to drop.
    EXPECT_EQ(Count(bus), 1);
    gst_object_unref(bus);
}

TEST_F(GstRefTest, AMoveCarriesTheReferenceAndAMoveOverAnOwnerDropsWhatItHeld) {
    GstBus* first = gst_bus_new();
    GstBus* second = gst_bus_new();
    // These extra references keep both buses alive after the owners let go, so the counts can
    // still be read without touching freed memory.
    gst_object_ref(first);
    gst_object_ref(second);
    {
        auto a = GstRef<GstBus>::Adopt(first);
        auto b = GstRef<GstBus>::Adopt(second);
        GstRef<GstBus> c(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(c.Get(), first);
        EXPECT_EQ(Count(first), 2);
        // Here the target is not empty. It has to drop the first bus (2 to 1) and take over b's
        // reference to the second without adding one (2 stays 2).
        c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(c.Get(), second);
        EXPECT_EQ(Count(first), 1) << "the reference to the first bus went when the owner took the second";
        EXPECT_EQ(Count(second), 2);
    }
    EXPECT_EQ(Count(second), 1);
    gst_object_unref(first);
    gst_object_unref(second);
}

TEST_F(GstRefTest, ReleaseHandsTheReferenceOnAndResetDropsItAtOnce) {
    GstBus* bus = gst_bus_new();
    gst_object_ref(bus);
    auto owner = GstRef<GstBus>::Adopt(bus);
    GstBus* handed = owner.Release();
    EXPECT_EQ(handed, bus);
    EXPECT_FALSE(owner);
    EXPECT_EQ(Count(bus), 2) << "Release hands the reference on without dropping it";
    // Reset with a pointer takes the reference over as Adopt does, so the count stays at 2. From
    // here the owner, not handed, is responsible for it.
    owner.Reset(handed);
    EXPECT_EQ(Count(bus), 2);
    owner.Reset();
    EXPECT_EQ(Count(bus), 1);
    // Nothing is left to hand on after Reset, so the one remaining reference is the test's own.
    EXPECT_EQ(owner.Release(), nullptr);
    gst_object_unref(bus);
}

TEST_F(GstRefTest, EmptyOwnersOfNullHoldNothingAndDropNothing) {
    // Each temporary owner ends with its statement, so this also runs the destructor of an owner
    // that was given null.
    EXPECT_FALSE(GstRef<GstElement>::Adopt(nullptr));
    EXPECT_FALSE(GstRef<GstElement>::Ref(nullptr));
    EXPECT_FALSE(GstRef<GstElement>::Sink(nullptr));
    GstRef<GstCaps> empty;
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST_F(GstRefTest, SinkMakesAFloatingElementOursAndABinThenTakesItsOwnReference) {
    GstElement* pipeline = gst_pipeline_new("p");
    // A new pipeline is floating too. Sinking it gives the test a real reference, which the unref
    // at the end gives back.
    gst_object_ref_sink(pipeline);
    GstElement* bin = gst_bin_new("b");
    ASSERT_TRUE(g_object_is_floating(bin));
    {
        // Sinking clears the floating mark and leaves the count at 1: the reference that belonged
        // to nobody is now the owner's.
        auto element = GstRef<GstElement>::Sink(bin);
        EXPECT_FALSE(g_object_is_floating(bin));
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(bin), 1);
        // The bin is no longer floating, so the pipeline adds a reference of its own. Had it still
        // been floating, the add would have sunk it, and the pipeline and the owner would both
        // count on the same single reference.
        ASSERT_TRUE(gst_bin_add(GST_BIN(pipeline), element.Get()));
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(bin), 2) << "the pipeline holds one, we hold one";
    }
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(bin), 1) << "only the pipeline's reference is left";
    EXPECT_EQ(GST_OBJECT_PARENT(bin), GST_OBJECT(pipeline));
    // This drops the last reference to the pipeline, which lets go of its child as it is disposed
    // of.
    gst_object_unref(pipeline);
}

TEST_F(GstRefTest, SinkOfAnObjectThatIsNotFloatingTakesANewReferenceLikeRef) {
    GstBus* bus = gst_bus_new();
    ASSERT_FALSE(g_object_is_floating(bus));
    {
        // With no floating reference to take over, sinking adds one (1 to 2), and the owner's end
        // takes it away again.
        auto owner = GstRef<GstBus>::Sink(bus);
        EXPECT_EQ(Count(bus), 2) << "the caller's reference stays the caller's";
    }
    EXPECT_EQ(Count(bus), 1);
    gst_object_unref(bus);
}

// The makers return the common base type so that one function pointer type fits every row of the
// table below. Each hands its caller an object with a count of 1.
GstMiniObject* MakeCaps() { return GST_MINI_OBJECT_CAST(gst_caps_new_empty_simple("video/x-raw")); }
GstMiniObject* MakeBuffer() { return GST_MINI_OBJECT_CAST(gst_buffer_new()); }
GstMiniObject* MakeMessage() { return GST_MINI_OBJECT_CAST(gst_message_new_eos(nullptr)); }
GstMiniObject* MakeQuery() { return GST_MINI_OBJECT_CAST(gst_query_new_duration(GST_FORMAT_TIME)); }
GstMiniObject* MakeSample() { return GST_MINI_OBJECT_CAST(gst_sample_new(nullptr, nullptr, nullptr, nullptr)); }

// Uses up the reference passed in: Adopt takes it and the adopted owner drops it. The extra one
// taken first keeps the object readable until the last check.
template <class T>
void ExpectMiniObjectOwnership(GstMiniObject* object) {
    // The cast holds because each of the types used here begins with its GstMiniObject.
    T* typed = reinterpret_cast<T*>(object);
    gst_mini_object_ref(object);  // the test's own
    {
        auto adopted = GstRef<T>::Adopt(typed);
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(object), 2);
        {
            auto shared = GstRef<T>::Ref(typed);
            EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(object), 3);
            // The move leaves the count at 3, and when the inner scope ends only moved has
            // something to drop, so the count falls by one, not two.
            GstRef<T> moved(std::move(shared));
            EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(object), 3);
        }
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(object), 2);
    }
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(object), 1);
    gst_mini_object_unref(object);
}

TEST_F(GstRefTest, MiniObjectsAreAdoptedReffedMovedAndUnreffedThroughTheirOwnCount) {
    // The mini objects share one rule; each row makes one of its type and checks it.
    const struct {
        const char* Name;
        GstMiniObject* (*Make)();
        void (*Check)(GstMiniObject*);
    } rows[] = {
        {"caps", MakeCaps, ExpectMiniObjectOwnership<GstCaps>},
        {"buffer", MakeBuffer, ExpectMiniObjectOwnership<GstBuffer>},
        {"message", MakeMessage, ExpectMiniObjectOwnership<GstMessage>},
        {"query", MakeQuery, ExpectMiniObjectOwnership<GstQuery>},
        {"sample", MakeSample, ExpectMiniObjectOwnership<GstSample>},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Check(row.Make());
    }
}

TEST_F(GstRefTest, ASampleOwnerKeepsItsBufferAliveUntilItEnds) {
    GstBuffer* buffer = gst_buffer_new();
    {
        // The sample takes its own reference to the buffer (1 to 2). When the owner ends, the
        // sample is freed and gives it back.
        auto sample = GstRef<GstSample>::Adopt(gst_sample_new(buffer, nullptr, nullptr, nullptr));
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(buffer), 2) << "ours and the sample's";
        EXPECT_EQ(gst_sample_get_buffer(sample.Get()), buffer);
    }
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(buffer), 1);
    gst_buffer_unref(buffer);
}

// A GstStructure has no reference count, so the test follows the pointer instead. After Release
// the owner must not free it, or the free at the end would be a second one.
TEST_F(GstRefTest, AStructureIsAdoptedAndReleasedWhole) {
    GstStructure* made = gst_structure_new_empty("stepback-test");
    auto owner = GstRef<GstStructure>::Adopt(made);
    EXPECT_EQ(owner.Get(), made);
    GstRef<GstStructure> moved(std::move(owner));
    EXPECT_FALSE(owner);
    GstStructure* handed = moved.Release();
    EXPECT_EQ(handed, made);
    gst_structure_free(handed);
}

}  // namespace
}  // namespace platform
