#pragma once

// Helpers the pin classes' source files share; not part of the framework's interface.

#include "pins/VokObject.h"

#include <utility>

namespace detail {

/// Holds an object's group write lock; the caller already holds the global lock.
class TGroupWriteHold {
  public:
    explicit TGroupWriteHold(TVokObject& object) : m_object(object) { object.BeginWrite(); }
    ~TGroupWriteHold() { m_object.EndWrite(); }
    TGroupWriteHold(const TGroupWriteHold&) = delete;
    TGroupWriteHold& operator=(const TGroupWriteHold&) = delete;

  private:
    TVokObject& m_object;
};

/// Resets a flag or counter on scope exit, also when an exception passes.
template <class F> class TScopeExit {
  public:
    explicit TScopeExit(F action) : m_action(std::move(action)) {}
    ~TScopeExit() { m_action(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

  private:
    F m_action;
};

} // namespace detail
