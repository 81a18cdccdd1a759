/*
 * Unsubscribes from a D-Bus signal when the owning object goes; a nonzero id marks a held
 * subscription, and moving zeroes the source's.
 */
#pragma once

#include <gio/gio.h>

#include <utility>

namespace velvane::platform {

// One D-Bus signal subscription, dropped with the object.
class BusSubscription {
 public:
  BusSubscription() = default;
  BusSubscription(GDBusConnection* connection, guint id) : connection_(connection), id_(id) {}
  BusSubscription(BusSubscription&& other) noexcept
      : connection_(other.connection_), id_(std::exchange(other.id_, 0)) {}
  BusSubscription& operator=(BusSubscription&& other) noexcept {
    if (this != &other) {
      // Comes before the overwrite, which would otherwise lose the id needed to unsubscribe the
      // old one.
      reset();
      connection_ = other.connection_;
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  BusSubscription(const BusSubscription&) = delete;
  BusSubscription& operator=(const BusSubscription&) = delete;
  ~BusSubscription() { reset(); }

  void reset() {
    if (id_) g_dbus_connection_signal_unsubscribe(connection_, std::exchange(id_, 0));
  }

 private:
  // Borrowed, no reference is taken: it must stay alive while id_ is nonzero.
  GDBusConnection* connection_ = nullptr;
  guint id_ = 0;
};

}  // namespace velvane::platform
