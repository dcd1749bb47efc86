/*
 * Builds the window program's form lazily from its compiled-in description and sends every
 * reported error into m_errors for the running test, with a leak check of live pins around each
 * test. SetUpTestSuite initialises the program once per suite, and SetUp records live counts and
 * swaps in the recording reporter. TearDown runs in a fixed order. It destroys the form first, so
 * errors raised while it is torn down are still recorded and its pins no longer count. Only then
 * does it restore the previous reporter and check for leaks.
 */
#pragma once

// The window built from its compiled-in description with every class real, on Qt's offscreen
// platform, with an error reporter that records what reaches it.

#include "app/Unit1.h"
#include "display/ZemDataDisplay.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/QtEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace windowtest {

class TWindowFixture : public testsupport::TLeakCheckedTest<testsupport::kLivePins> {
  protected:
    static void SetUpTestSuite() { InitializeWindowProgram(); }
    void SetUp() override {
        RecordLiveCounts();
        m_previousReporter = ZemSetErrorReporter(
            [this](const std::string& message) { m_errors.push_back(message); });
    }
    void TearDown() override {
        m_form.reset();
        ZemSetErrorReporter(std::move(m_previousReporter));
        ExpectNoLeaks();
    }

    TForm1& Form() {
        if (!m_form) {
            m_form = CreateForm1();
        }
        return *m_form;
    }
    // Throws rather than returning null, so a renamed component or one of another class fails the
    // test with its name instead of crashing.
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
};

} // namespace windowtest
