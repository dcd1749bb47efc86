#pragma once

#include "platform/VokMessageWindow.h"

#include <cstddef>

/// The message window of a Qt program: posts are queued in the window and a Qt event to a hidden
/// receiver object on the window's owner thread wakes it, so messages arrive through that
/// thread's Qt event loop, in posting order, interleaved with the rest of the GUI's events. One
/// wake event delivers everything queued by then; posting allocates nothing once the queue has
/// grown to its usual backlog. Messages posted while a handler runs a nested event loop wait
/// until that handler returns.
///
/// Threads: create and destroy on a thread that runs a Qt event loop (the GUI thread), after the
/// `QCoreApplication` exists; post from any thread (see `TVokMessageWindow`). The receiver object
/// is deleted with the window, and with it every message still queued.
///
/// Exceptions thrown by the handler never reach the Qt event loop: each is reported through
/// `ZemReportError` ("Error while delivering a message: <what>") and later messages are still
/// delivered.
class TVokQtMessageWindow final : public TVokMessageWindow {
  public:
    /// Messages queued per window at most; further posts are refused (answer false) until the
    /// event loop has delivered some.
    static constexpr size_t kMaxQueuedMessages = 10000;

    /// On the owner thread. Throws std::invalid_argument for an empty handler and
    /// std::logic_error when no `QCoreApplication` exists.
    explicit TVokQtMessageWindow(TVokMessageHandler handler);
};

/// Makes `CreateMessageWindow` create `TVokQtMessageWindow`s. Call once the `QApplication`
/// exists and before components that own message windows are created; calling it again changes
/// nothing. Thread safe.
void InstallQtMessageWindows();
