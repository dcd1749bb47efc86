#pragma once

// A stand-in for a display input that keeps the newest real buffer it receives, as a display's
// incoming store does, and allocates nothing while it runs: for the allocation test and the
// graph benchmarks. No test framework, so benchmarks may use it.

#include "buffers/ZemVokOperations.h"
#include "buffers/ZemVokStreamPins.h"
#include "pins/VokComponent.h"

class TKeepingInput : public TVokComponent {
  public:
    explicit TKeepingInput(TVokComponent* owner)
        : TVokComponent(owner), m_kept(MakeRef<TZemRealBuffer>()) {
        m_input = MakePin<TZemVokComboRealIntSinkPin>(
            this, TZemPinHandler::Of<&TKeepingInput::Receive>(this));
        m_input->SetUpstreamTypeFree(true);
    }
    TVokBasicPin* GetInputPin() const { return m_input.get(); }
    /// Samples of the newest buffer kept (0 before the first).
    uint32_t GetKeptSize() const { return m_kept->GetSize(); }

  private:
    TVokNotifyResults Receive(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                              TVokNotifyOperation* operation) {
        if (const auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation)) {
            if (BufferCast<TZemRealBuffer>(supplied->GetBuffer()) != nullptr) {
                m_kept->Assign(*supplied->GetBuffer());
            }
        }
        return {};
    }

    TVokPinPtr<TZemVokComboRealIntSinkPin> m_input;
    TRef<TZemRealBuffer> m_kept;
};
