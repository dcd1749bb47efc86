#pragma once

// Waiting on the GUI thread of a test executable with a QApplication: its events keep running
// while the test waits for something they bring about, and a watchdog bounds the wait.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

/// Processes the calling (GUI) thread's events until `done` answers true or `bound` passed;
/// answers `done()`. Sleeps a millisecond between rounds, so that threads feeding the GUI get
/// the processor.
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < bound.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace testsupport
