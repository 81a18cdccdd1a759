#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace velvane::platform {

// Holds one strong reference to a GObject and drops it on destruction.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own, sinking a floating one.
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Frees with `Free`: for GLib and engine types that are not GObjects.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
template <class T, auto Free>
using FreeingPtr = std::unique_ptr<T, FreeWith<Free>>;
using GErrorPtr = FreeingPtr<GError, g_error_free>;

// A string GLib allocated; freed with g_free.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// One signal handler; disconnected on destruction unless its object is gone.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong handler_id)
      : ref_(std::make_unique<GWeakRef>()), handler_id_(handler_id) {
    g_weak_ref_init(ref_.get(), instance);
  }
  SignalConnection(SignalConnection&&) noexcept = default;
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      ref_ = std::move(other.ref_);
      handler_id_ = std::exchange(other.handler_id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (!ref_) return;
    if (gpointer instance = g_weak_ref_get(ref_.get())) {
      if (g_signal_handler_is_connected(instance, handler_id_)) {
        g_signal_handler_disconnect(instance, handler_id_);
      }
      g_object_unref(instance);
    }
    g_weak_ref_clear(ref_.get());
    ref_.reset();
  }

 private:
  std::unique_ptr<GWeakRef> ref_;
  gulong handler_id_ = 0;
};

// Connects `callback` with `self` as its user data; the returned handle must
// not outlive `self`.
template <class Self>
SignalConnection connect_signal(gpointer instance, const char* signal, GCallback callback,
                                Self* self) {
  return SignalConnection(instance, g_signal_connect(instance, signal, callback, self));
}

}  // namespace velvane::platform
