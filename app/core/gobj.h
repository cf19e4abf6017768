/*
 * Ties the release of GLib values to C++ scope. A GPtr owns one reference: copying adds another,
 * while moving hands it over and leaves the source empty. The deleters pair unique_ptr with the
 * release function of each type that is not a GObject.
 */
#pragma once
// Owning pointers for GLib/GObject values.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace td {

template <typename T>
class GPtr {
public:
  GPtr() = default;
  // Takes ownership of one reference.
  explicit GPtr(T* p) : p_(p) {}
  // For a borrowed pointer: adds a reference of its own, so the caller's stays valid.
  static GPtr ref(T* p) {
    if (p) g_object_ref(p);
    return GPtr(p);
  }
  ~GPtr() { reset(); }
  GPtr(const GPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GPtr& operator=(const GPtr& o) {
    if (this != &o) {
      reset();
      p_ = o.p_;
      if (p_) g_object_ref(p_);
    }
    return *this;
  }
  GPtr(GPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GPtr& operator=(GPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  // Adopts `p` without adding a reference.
  void reset(T* p = nullptr) {
    if (p_) g_object_unref(p_);
    p_ = p;
  }
  T* get() const { return p_; }
  // The caller now owes the unref; the destructor finds null and does nothing.
  T* release() { return std::exchange(p_, nullptr); }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

}  // namespace td
