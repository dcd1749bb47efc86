#pragma once

// The window built from its compiled-in description with every class real, on Qt's offscreen
// platform, with an error reporter that records what reaches it.

#include "app/Unit1.h"
#include "display/ZemDataDisplay.h"
#include "pins/VokPin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowtest {

/// Runs the GUI thread's events until `done` answers true or `milliseconds` passed; answers
/// `done()` at the end.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class TWindowFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitializeWindowProgram(); }
    void SetUp() override {
        m_pins = TVokBasicPin::LiveCount();
        m_previousReporter = ZemSetErrorReporter(
            [this](const std::string& message) { m_errors.push_back(message); });
    }
    void TearDown() override {
        m_form.reset();
        ZemSetErrorReporter(std::move(m_previousReporter));
        EXPECT_EQ(TVokBasicPin::LiveCount(), m_pins);
    }

    TForm1& Form() {
        if (!m_form) {
            m_form = CreateForm1();
        }
        return *m_form;
    }
    template <class T> T& Find(const std::string& name) {
        auto* component = dynamic_cast<T*>(Form().FindComponent(name));
        if (component == nullptr) {
            throw std::runtime_error("no component " + name + " of the expected class");
        }
        return *component;
    }

    std::unique_ptr<TForm1> m_form;
    std::vector<std::string> m_errors;
    TZemErrorReporter m_previousReporter;
    int64_t m_pins = 0;
};

} // namespace windowtest
