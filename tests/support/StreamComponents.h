#pragma once

// Test components on the stream pins, for executables that link buffers or a library above it:
// a component that keeps every operation reaching its sink pin, sources that drive a stream and
// keep what comes back up, and the block pool's live count for leak checks. Single-threaded:
// the records are not guarded, so the handlers must run on the test thread.

#include "buffers/DruAudioBuffer.h"
#include "buffers/ZemInternalStore.h"
#include "buffers/ZemSimpleDataBuffer.h"
#include "buffers/ZemVokOperations.h"
#include "buffers/ZemVokStreamPins.h"
#include "pins/VokComponent.h"
#include "pins/VokPin.h"
#include "tests/support/LeakCheck.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

inline constexpr TLiveCounter kPoolBlocks{"pool blocks", &PoolBlocksInUse};

/// How many of `operations` are of type T.
template <class T> int CountOf(const std::vector<TRef<TVokNotifyOperation>>& operations) {
    return static_cast<int>(std::count_if(operations.begin(), operations.end(), [](auto& op) {
        return OperationAs<T>(op.Get()) != nullptr;
    }));
}

/// A component with one sink pin of type `TPin` (a stream sink pin taking a data handler) that
/// keeps every operation reaching it, in arrival order.
template <class TPin> class TRecordingComponent : public TVokComponent {
  public:
    explicit TRecordingComponent(TVokComponent* owner)
        : TVokComponent(owner),
          m_input(MakePin<TPin>(this, TZemPinHandler::Of<&TRecordingComponent::OnData>(this))) {
        TVokObject::LinkObjects(&m_lock, m_input.get());
    }
    TVokNotifyResults OnData(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                             TVokNotifyOperation* operation) {
        m_received.emplace_back(operation);
        return {};
    }

    template <class T> int Count() const { return CountOf<T>(m_received); }
    /// The last operation of type T received, or null.
    template <class T> T* Last() const {
        for (auto it = m_received.rbegin(); it != m_received.rend(); ++it) {
            if (auto* operation = OperationAs<T>(it->Get())) {
                return operation;
            }
        }
        return nullptr;
    }
    /// Every operation of type T received, in order.
    template <class T> std::vector<T*> All() const {
        std::vector<T*> result;
        for (const auto& operation : m_received) {
            if (T* typed = OperationAs<T>(operation.Get())) {
                result.push_back(typed);
            }
        }
        return result;
    }
    /// The buffer of every buffer operation received, as `TBuffer` (null when of another class).
    template <class TBuffer> std::vector<TBuffer*> BuffersOf() const {
        std::vector<TBuffer*> buffers;
        for (auto* supplied : All<TVokSuppliedBufferOperation>()) {
            buffers.push_back(BufferCast<TBuffer>(supplied->GetBuffer()));
        }
        return buffers;
    }
    /// The values of every real buffer received, in order.
    std::vector<std::vector<double>> Values() const {
        std::vector<std::vector<double>> values;
        for (const TZemRealBuffer* real : BuffersOf<TZemRealBuffer>()) {
            values.emplace_back(real->GetReadPointer(), real->GetReadPointer() + real->GetSize());
        }
        return values;
    }

    // Declared before the pin: its destruction still delivers a stop.
    std::vector<TRef<TVokNotifyOperation>> m_received;
    TVokObject m_lock;
    TVokPinPtr<TPin> m_input;
};

using TRealRecorder = TRecordingComponent<TZemVokRealSinkPin>;
using TAudioRecorder = TRecordingComponent<TDruVokAudioSinkPin>;

/// A component driving one stream through a source pin of type `TPin` (taking an upstream
/// handler); keeps every operation that comes back up.
template <class TPin> class TStreamSource : public TVokComponent {
  public:
    explicit TStreamSource(TVokComponent* owner)
        : TVokComponent(owner),
          m_output(MakePin<TPin>(this, TZemPinHandler::Of<&TStreamSource::OnUpstream>(this))) {
        TVokObject::LinkObjects(&m_lock, m_output.get());
    }
    TVokNotifyResults OnUpstream(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                                 TVokNotifyOperation* operation) {
        m_upstream.emplace_back(operation);
        if (m_onUpstream) {
            m_onUpstream(operation);
        }
        return {};
    }
    /// Sends `operation` (a new one: this takes it over) down the stream.
    void Send(TVokNotifyOperation* operation) {
        TRef<TVokNotifyOperation> held(operation);
        m_output->Notify(held.Get());
    }
    template <class T> int CountUpstream() const { return CountOf<T>(m_upstream); }

    // Declared before the pin: its destruction still reports operations.
    std::vector<TRef<TVokNotifyOperation>> m_upstream;
    /// Runs on each upstream operation, after it was kept.
    std::function<void(TVokNotifyOperation*)> m_onUpstream;
    TVokObject m_lock;
    TVokPinPtr<TPin> m_output;
};

/// Drives one real stream.
class TRealSource : public TStreamSource<TZemVokRealSourcePin> {
  public:
    using TStreamSource::TStreamSource;
    void Start(double sampleRate, int32_t blockSize = 0) {
        Send(new TVokStartSampleRateOperation(blockSize, sampleRate));
    }
    void SendSamples(const std::vector<double>& samples) {
        m_output->SendBuffer(
            MakeRef<TZemRealBuffer>(samples.data(), static_cast<uint32_t>(samples.size())));
    }
};

/// Drives an audio stream the way the capture component does.
using TAudioSource = TStreamSource<TDruVokAudioSourcePin>;

} // namespace testsupport
