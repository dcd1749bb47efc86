#pragma once

// Leak-checked fixtures of the pin framework (executables that link pins): its live counts and a
// fixture with a form root that is gone before they are compared.

#include "pins/VokComponent.h"
#include "pins/VokObject.h"
#include "pins/VokOperations.h"
#include "pins/VokPin.h"
#include "pins/VokStateDispatcher.h"
#include "pins/VokUnloadedPin.h"
#include "tests/support/LeakCheck.h"

#include <memory>
#include <utility>

namespace testsupport {

inline constexpr TLiveCounter kLivePins{"pins", &TVokBasicPin::LiveCount};
inline constexpr TLiveCounter kLiveOperations{"operations", &TVokNotifyOperation::LiveCount};
inline constexpr TLiveCounter kLiveDispatchers{"dispatchers", &TVokStateDispatcher::LiveCount};
inline constexpr TLiveCounter kLiveLockObjects{"lock objects", &TVokLockObject::LiveCount};
inline constexpr TLiveCounter kLivePlaceholders{"placeholders", &TVokUnloadedPin::PlaceholderCount};

/// A fixture with a form root named "Form1", made after the live counts were read and destroyed,
/// with every component the test put on it, before they are compared.
template <const TLiveCounter&... kCounters>
class TFormTest : public TLeakCheckedTest<kCounters...> {
  protected:
    void SetUp() override {
        this->RecordLiveCounts();
        m_form = std::make_unique<TVokForm>();
        m_form->SetName("Form1");
    }
    void TearDown() override {
        m_form.reset();
        this->ExpectNoLeaks();
    }
    /// A new component of class `T` on the form, which owns it: T(form, args...).
    template <class T, class... Args> T* Make(Args&&... args) {
        return new T(m_form.get(), std::forward<Args>(args)...);
    }

    std::unique_ptr<TVokForm> m_form;
};

} // namespace testsupport
