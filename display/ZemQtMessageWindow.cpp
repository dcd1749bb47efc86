#include "display/ZemQtMessageWindow.h"

#include "display/ZemDataDisplay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TMessageEvent final : public QEvent {
  public:
    explicit TMessageEvent(const TVokMessage& message)
        : QEvent(kMessageEvent), m_message(message) {}
    const TVokMessage m_message;
};

// Lives on the window's owner thread and exists only while the window is open, so an event that
// reaches it always finds the window alive.
class TReceiver final : public QObject {
  public:
    explicit TReceiver(TVokMessageWindow* window) : m_window(window) {}

    // Events posted and not yet delivered. Incremented by posters under the target's mutex,
    // decremented here. Also orders each event's construction before its delivery for race
    // checkers, which do not see the locks inside Qt.
    std::atomic<size_t> m_queued{0};

    // Only message events are posted to the receiver (they arrive as custom events); the
    // acquiring decrement comes before the event is first read.
    void customEvent(QEvent* event) override {
        m_queued.fetch_sub(1, std::memory_order_acq_rel);
        // The handler may destroy the window and with it this receiver: nothing below the
        // delivery touches a member.
        TVokMessageWindow* const window = m_window;
        const TVokMessage& message = static_cast<const TMessageEvent*>(event)->m_message;
        ZemGuard("delivering a message", [window, &message] { window->Deliver(message); });
    }

  private:
    TVokMessageWindow* const m_window;
};

class TQtTarget final : public TVokMessageTarget {
  public:
    explicit TQtTarget(TVokMessageWindow* window)
        : m_receiver(std::make_unique<TReceiver>(window)) {}

    bool Push(const TVokMessage& message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver == nullptr || QCoreApplication::instance() == nullptr ||
            m_receiver->m_queued.load(std::memory_order_relaxed) >=
                TVokQtMessageWindow::kMaxQueuedMessages) {
            return false;
        }
        auto event = std::make_unique<TMessageEvent>(message);
        m_receiver->m_queued.fetch_add(1, std::memory_order_release);
        // Posting under the mutex makes the mutex's order the delivery order and keeps Close
        // from deleting the receiver while a post to it is under way. Qt owns the event.
        QCoreApplication::postEvent(m_receiver.get(), event.release());
        return true;
    }

    void Close() override {
        std::unique_ptr<TReceiver> receiver;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            receiver = std::move(m_receiver);
        }
        // On the owner thread, outside the mutex: deleting the receiver removes its queued
        // events from Qt's queue (and may run while its own event() is on the stack).
        receiver.reset();
    }

  private:
    // Guards m_receiver, which is null once closed.
    std::mutex m_mutex;
    std::unique_ptr<TReceiver> m_receiver;
};

} // namespace

TVokQtMessageWindow::TVokQtMessageWindow(TVokMessageHandler handler)
    : TVokMessageWindow(std::move(handler)) {
    if (QCoreApplication::instance() == nullptr) {
        throw std::logic_error("TVokQtMessageWindow: no QCoreApplication exists; create the "
                               "application object before message windows");
    }
    SetTarget(std::make_shared<TQtTarget>(this));
}

void InstallQtMessageWindows() {
    SetMessageWindowFactory([](TVokMessageHandler handler) -> std::unique_ptr<TVokMessageWindow> {
        return std::make_unique<TVokQtMessageWindow>(std::move(handler));
    });
}
