#include "display/ZemQtMessageWindow.h"

#include "display/ZemDataDisplay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TQtTarget;

/// The receiving end's Qt side: lives on the window's owner thread while the window is open and
/// drains the target's queue when a wake event reaches it.
class TReceiver final : public QObject {
  public:
    explicit TReceiver(TQtTarget& target) : m_target(target) {}
    void customEvent(QEvent* event) override;

  private:
    TQtTarget& m_target;
};

/// Messages wait in a ring that grows to the largest backlog seen and is reused from then on,
/// and only the post that finds no wake pending sends a Qt event: posting allocates nothing in
/// steady state (a spectrum analyser posts several times per captured block), and one event
/// delivers everything queued by the time it arrives.
class TQtTarget final : public TVokMessageTarget, public std::enable_shared_from_this<TQtTarget> {
  public:
    explicit TQtTarget(TVokMessageWindow* window)
        : m_window(window), m_receiver(std::make_unique<TReceiver>(*this)) {}

    bool Push(const TVokMessage& message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_receiver == nullptr || QCoreApplication::instance() == nullptr ||
            m_count >= TVokQtMessageWindow::kMaxQueuedMessages) {
            return false;
        }
        if (m_count == m_ring.size()) {
            Grow();
        }
        m_ring[(m_head + m_count) % m_ring.size()] = message;
        ++m_count;
        if (!m_wakePending) {
            m_wakePending = true;
            // Posting under the mutex keeps Close from deleting the receiver while a post to it
            // is under way. Qt owns the event.
            QCoreApplication::postEvent(m_receiver.get(), new QEvent(kWakeEvent));
        }
        return true;
    }

    void Close() override {
        std::unique_ptr<TReceiver> receiver;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            receiver = std::move(m_receiver);
            m_window = nullptr;
            m_count = 0;
        }
        // On the owner thread, outside the mutex: deleting the receiver removes its pending
        // wake from Qt's queue. When the window is closed from inside a delivery the receiver
        // is still on the stack, so it goes once control is back in the event loop.
        if (m_delivering > 0) {
            receiver.release()->deleteLater();
        }
    }

    /// Owner thread: delivers the queued messages one by one, in order, until the queue is
    /// empty or the window is closed (a handler may close it).
    void DeliverQueued() {
        const std::shared_ptr<TQtTarget> self = shared_from_this();
        for (;;) {
            TVokMessage message;
            TVokMessageWindow* window = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_window == nullptr || m_count == 0) {
                    m_wakePending = false;
                    return;
                }
                message = m_ring[m_head];
                m_head = (m_head + 1) % m_ring.size();
                --m_count;
                window = m_window;
            }
            ++m_delivering;
            ZemGuard("delivering a message", [window, &message] { window->Deliver(message); });
            --m_delivering;
        }
    }

  private:
    /// Under m_mutex, with the ring full: doubles it, the queued messages first.
    void Grow() {
        std::vector<TVokMessage> larger(std::max<size_t>(64, 2 * m_ring.size()));
        for (size_t index = 0; index < m_count; ++index) {
            larger[index] = m_ring[(m_head + index) % m_ring.size()];
        }
        m_ring.swap(larger);
        m_head = 0;
    }

    // Guards m_window, m_receiver, m_ring, m_head, m_count and m_wakePending. m_window and
    // m_receiver are null once closed.
    std::mutex m_mutex;
    TVokMessageWindow* m_window;
    std::unique_ptr<TReceiver> m_receiver;
    std::vector<TVokMessage> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
    bool m_wakePending = false;
    /// Owner thread only: deliveries under way (nested when a handler runs an event loop).
    int m_delivering = 0;
};

void TReceiver::customEvent(QEvent* /*event*/) {
    // Only wake events are posted to the receiver (they arrive as custom events).
    m_target.DeliverQueued();
}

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
