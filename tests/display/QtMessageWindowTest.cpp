// The Qt message window: delivery through the GUI thread's event loop in posting order, dropping
// on destruction (also from inside the handler), the queue limit, handler exceptions kept out of
// the event loop, the factory, and posts racing with windows being created and destroyed.
#include "display/ZemDataDisplay.h"
#include "display/ZemQtMessageWindow.h"
#include "tests/support/QtEvents.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Built on the test thread, which also runs the event loop; Recorder handlers append each
// delivered WParam to m_received, and tests compare that vector with the exact sequence they
// posted.
class QtMessageWindow : public testing::Test {
  protected:
    /// Runs the event loop until `done` holds; false after a 10 s watchdog.
    static bool ProcessUntil(const std::function<bool()>& done) {
        // Tests wrap the result in ASSERT, so a message that never arrives fails after the
        // watchdog instead of hanging the run.
        return testsupport::ProcessEventsUntil(done, 10s);
    }
    /// Delivers whatever is queued for this thread now.
    static void Drain() { QCoreApplication::sendPostedEvents(); }

    /// Records each message and checks that it arrives on the GUI (test) thread.
    TVokMessageHandler Recorder() {
        // Captures this, so a window built from it must not outlive the fixture; every window here
        // is local to a test body.
        return [this](const TVokMessage& message) {
            EXPECT_EQ(std::this_thread::get_id(), m_guiThread);
            m_received.push_back(message.WParam);
        };
    }

    // Initialised when the fixture is constructed, which happens on the thread that later runs
    // ProcessUntil and Drain.
    const std::thread::id m_guiThread = std::this_thread::get_id();
    std::vector<intptr_t> m_received; ///< WParam of each delivered message
};

TEST_F(QtMessageWindow, DeliversOnTheGuiThreadInPostingOrderFromSeveralThreads) {
    // 3 × 400 = 1200 tickets, numbered 0..1199 in the order the posts happen.
    constexpr int kThreads = 3;
    constexpr int kEach = 400;
    TVokQtMessageWindow window(Recorder());
    std::mutex orderMutex; // guards ticket: one posting order across all producers
    intptr_t ticket = 0;
    std::vector<std::thread> producers;
    for (int thread = 0; thread < kThreads; ++thread) {
        producers.emplace_back([&] {
            for (int index = 0; index < kEach; ++index) {
                std::lock_guard<std::mutex> lock(orderMutex);
                // Taking the ticket and posting under one lock makes ticket order equal to posting
                // order, so in-order delivery must reproduce 0, 1, 2, … exactly.
                EXPECT_TRUE(window.Post(1, ticket++));
            }
        });
    }
    // Runs the loop while the producers still post, so delivery and posting overlap.
    const bool complete = ProcessUntil([&] { return m_received.size() >= kThreads * kEach; });
    // Joined before the ASSERT, because an early return with joinable threads would make
    // std::thread's destructor call std::terminate.
    for (std::thread& producer : producers) {
        producer.join();
    }
    ASSERT_TRUE(complete) << "delivered " << m_received.size() << " of " << kThreads * kEach;
    std::vector<intptr_t> expected(kThreads * kEach);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(m_received, expected);
}

TEST_F(QtMessageWindow, DestructionDropsQueuedMessagesAndRefusesLaterPosts) {
    auto window = std::make_unique<TVokQtMessageWindow>(Recorder());
    TVokMessagePoster poster = window->GetPoster();
    for (int index = 0; index < 5; ++index) {
        ASSERT_TRUE(poster.Post(1, index));
    }
    // Destroyed with five messages posted; the Drain below gives any still pending a chance to
    // reach the handler, which must not happen.
    window.reset();
    Drain();
    EXPECT_TRUE(m_received.empty());
    // The poster object outlives its window and reports the refusal as false.
    EXPECT_FALSE(poster.Post(2));

    // A handler destroying its own window: the messages behind the current one are dropped.
    std::unique_ptr<TVokMessageWindow> self;
    // self is declared first so the handler can capture it by reference and destroy its own window
    // while handling message 0.
    self = std::make_unique<TVokQtMessageWindow>([&](const TVokMessage& message) {
        m_received.push_back(message.WParam);
        self.reset();
    });
    poster = self->GetPoster();
    for (int index = 0; index < 3; ++index) {
        ASSERT_TRUE(poster.Post(1, index));
    }
    // Becomes true once message 0 has been handled; messages 1 and 2 were posted behind it and the
    // Drain below must not deliver them.
    ASSERT_TRUE(ProcessUntil([&] { return self == nullptr; }));
    Drain();
    EXPECT_EQ(m_received, std::vector<intptr_t>{0});
    EXPECT_FALSE(poster.Post(2));
}

TEST_F(QtMessageWindow, RefusesPostsBeyondTheQueueLimitUntilDelivered) {
    TVokQtMessageWindow window(Recorder());
    // Fills the queue with no event processing in between, so all kMaxQueuedMessages stay pending.
    for (size_t index = 0; index < TVokQtMessageWindow::kMaxQueuedMessages; ++index) {
        ASSERT_TRUE(window.Post(1, static_cast<intptr_t>(index)));
    }
    EXPECT_FALSE(window.Post(1, -1));
    // Delivering the whole queue frees room, so the next Post succeeds again.
    Drain();
    EXPECT_EQ(m_received.size(), TVokQtMessageWindow::kMaxQueuedMessages);
    EXPECT_TRUE(window.Post(1));
}

TEST_F(QtMessageWindow, ThrowingHandlerIsReportedAndLaterMessagesArrive) {
    std::vector<std::string> reports;
    // Reinstalls the reporter that ZemSetErrorReporter returned, even if an ASSERT leaves the test
    // early, so the lambda capturing reports does not outlive it.
    struct TRestoreReporter {
        TZemErrorReporter m_previous;
        ~TRestoreReporter() { ZemSetErrorReporter(std::move(m_previous)); }
    } restoreReporter{
        ZemSetErrorReporter([&](const std::string& message) { reports.push_back(message); })};
    TVokQtMessageWindow window([&](const TVokMessage& message) {
        if (message.Message == 1) {
            throw std::runtime_error("peak out of range");
        }
        m_received.push_back(message.WParam);
    });
    ASSERT_TRUE(window.Post(1));
    ASSERT_TRUE(window.Post(2, 42));
    // Waits only for message 2: it was posted after the throwing one, so by then message 1 has
    // been handled and reported.
    ASSERT_TRUE(ProcessUntil([&] { return !m_received.empty(); }));
    EXPECT_EQ(m_received, std::vector<intptr_t>{42});
    EXPECT_EQ(reports,
              std::vector<std::string>{"Error while delivering a message: peak out of range"});
}

TEST_F(QtMessageWindow, InstalledFactoryCreatesQtWindows) {
    // Clears the factory and keeps the old one, so the test starts with no factory installed.
    TVokMessageWindowFactory previous = SetMessageWindowFactory({});
    InstallQtMessageWindows();
    // Installing twice must still leave a working Qt factory.
    InstallQtMessageWindows();
    std::unique_ptr<TVokMessageWindow> window = CreateMessageWindow(Recorder());
    // Restored before any ASSERT can return, so later tests see the previous factory.
    SetMessageWindowFactory(std::move(previous));
    EXPECT_NE(dynamic_cast<TVokQtMessageWindow*>(window.get()), nullptr);
    ASSERT_TRUE(window->Post(1, 5));
    ASSERT_TRUE(ProcessUntil([&] { return !m_received.empty(); }));
}

TEST_F(QtMessageWindow, PostsRacingWithWindowChurnReachOnlyTheLiveWindow) {
    std::mutex currentMutex; // guards current and currentGeneration
    // Default-constructed until the first window publishes its poster; producers post through
    // whatever poster they find.
    TVokMessagePoster current;
    intptr_t currentGeneration = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> producers;
    for (int thread = 0; thread < 4; ++thread) {
        producers.emplace_back([&] {
            while (!stop.load()) {
                TVokMessagePoster poster;
                intptr_t generation = 0;
                {
                    std::lock_guard<std::mutex> lock(currentMutex);
                    poster = current;
                    generation = currentGeneration;
                }
                // The generation travels as LParam; the return value is ignored because posts to a
                // destroyed window are expected to be refused.
                poster.Post(1, 0, generation);
            }
        });
    }
    // Read only by handlers on this thread, so it needs no lock.
    intptr_t liveGeneration = 0; // 0 while no window exists
    long delivered = 0;
    long misdelivered = 0;
    const auto end = std::chrono::steady_clock::now() + 300ms;
    for (intptr_t generation = 1; std::chrono::steady_clock::now() < end; ++generation) {
        auto window = std::make_unique<TVokQtMessageWindow>([&](const TVokMessage& message) {
            // A message counts as misdelivered when its generation is not the one of the window
            // alive right now.
            ++(message.LParam == liveGeneration ? delivered : misdelivered);
        });
        // Set before the poster is published, so any message tagged with this generation can only
        // be processed while it is live.
        liveGeneration = generation;
        {
            std::lock_guard<std::mutex> lock(currentMutex);
            current = window->GetPoster();
            currentGeneration = generation;
        }
        // Lets the window receive messages for at most 2 ms before it is destroyed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        window.reset();
        // Cleared before Drain: a message reaching any handler after its window's destruction
        // would now count as misdelivered.
        liveGeneration = 0;
        Drain();
    }
    stop.store(true);
    for (std::thread& producer : producers) {
        producer.join();
    }
    // Flushes posts made just before the producers stopped.
    Drain();
    EXPECT_EQ(misdelivered, 0);
    // Guards against a run in which nothing was delivered, which would pass the check above
    // trivially.
    EXPECT_GT(delivered, 0);
}

} // namespace
