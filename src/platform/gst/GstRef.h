#pragma once
// One owned reference to a GStreamer object, pad, bus, caps, sample, buffer, message or structure.
// The owner gives the reference back through the type's own unref function when it ends, so an
// early return or an error path can neither leak it nor drop it twice.
//
//   auto bus = GstRef<GstBus>::Adopt(gst_element_get_bus(pipeline));   // transfer full: ours now
//   auto pad = GstRef<GstPad>::Ref(borrowedPad);                        // transfer none: a new one
//   auto e = GstRef<GstElement>::Sink(gst_element_factory_make(...));  // floating: sunk, ours
//   gst_bin_add(bin, e.Release());                                      // the bin takes it on

#include <gst/gst.h>

#include <cstddef>
#include <utility>

namespace platform {

// How one C type counts its references. Each GStreamer type the app holds names its functions
// here; a type without an entry does not compile, rather than being unreffed the wrong way.
template <class T>
struct GstRefTraits;

// Everything derived from GstObject (elements, bins, pads, buses, clocks, devices, factories).
struct GstObjectRefTraits {
    static constexpr bool CanRef = true;
    static void* AddRef(void* p) { return gst_object_ref(p); }
    static void Unref(void* p) { gst_object_unref(p); }
    static void* Sink(void* p) { return gst_object_ref_sink(p); }
};

// The mini objects (caps, samples, buffers, messages, queries, events, promises): not floating.
struct GstMiniObjectRefTraits {
    static constexpr bool CanRef = true;
    static void* AddRef(void* p) { return gst_mini_object_ref(GST_MINI_OBJECT_CAST(p)); }
    static void Unref(void* p) { gst_mini_object_unref(GST_MINI_OBJECT_CAST(p)); }
};

// A structure has one owner and no count: it can be adopted and freed, never shared.
struct GstStructureRefTraits {
    static constexpr bool CanRef = false;
    static void Unref(void* p) { gst_structure_free(static_cast<GstStructure*>(p)); }
};

template <> struct GstRefTraits<GstObject> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstElement> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstBin> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstPipeline> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstPad> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstBus> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstClock> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstDevice> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstDeviceMonitor> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstElementFactory> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstBufferPool> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstPluginFeature> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstCaps> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstSample> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstBuffer> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstMessage> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstQuery> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstEvent> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstPromise> : GstMiniObjectRefTraits {};
template <> struct GstRefTraits<GstStructure> : GstStructureRefTraits {};

template <class T>
class GstRef {
public:
    using Traits = GstRefTraits<T>;

    GstRef() = default;
    GstRef(std::nullptr_t) {}
    ~GstRef() { Reset(); }

    GstRef(const GstRef&) = delete;
    GstRef& operator=(const GstRef&) = delete;
    GstRef(GstRef&& other) noexcept : _ptr(other.Release()) {}
    GstRef& operator=(GstRef&& other) noexcept {
        if (this != &other) {
            Reset();
            _ptr = other.Release();
        }
        return *this;
    }

    // Takes over a reference someone handed us ("transfer full"); null gives an empty owner.
    static GstRef Adopt(T* p) { return GstRef(p); }

    // Takes a reference of our own to an object someone lends us ("transfer none").
    static GstRef Ref(T* p) {
        static_assert(Traits::CanRef, "this type has a single owner: Adopt it or copy it");
        return GstRef(p ? static_cast<T*>(Traits::AddRef(p)) : nullptr);
    }

    // Takes a new object's floating reference as ours (an element just made by a factory), so
    // a bin that the element is added to later takes a reference of its own instead of ours.
    // On an object that is not floating this takes a new reference, like Ref.
    static GstRef Sink(T* p)
        requires requires(void* v) { Traits::Sink(v); }
    {
        return GstRef(p ? static_cast<T*>(Traits::Sink(p)) : nullptr);
    }

    T* Get() const { return _ptr; }
    explicit operator bool() const { return _ptr != nullptr; }

    // Hands the reference on to a call that takes it ("transfer full" argument); we own nothing
    // afterwards.
    [[nodiscard]] T* Release() { return std::exchange(_ptr, nullptr); }

    // Drops our reference now, or swaps it for another one someone handed us.
    void Reset(T* adopted = nullptr) {
        T* old = std::exchange(_ptr, adopted);
        if (old) Traits::Unref(old);
    }

private:
    explicit GstRef(T* p) : _ptr(p) {}

    T* _ptr = nullptr;
};

}  // namespace platform
