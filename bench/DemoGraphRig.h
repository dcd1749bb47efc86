#pragma once

// The processing part of the main window's graph, headless, for the graph benchmark and the
// soak run: a stand-in for the capture output, inputs that keep the newest buffer as the
// displays' incoming stores do, and a few captured buffers of a stereo tone sent in turn.

#include "buffers/DruAudioBuffer.h"
#include "buffers/DruAudioFormat.h"
#include "components/DruDemoGraph.h"
#include "pins/VokComponent.h"
#include "tests/support/KeepingInput.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace benchrig {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 1024;
constexpr double kCaptureBuffersPerSecond = static_cast<double>(kRate) / kFrames;

/// Stands for the capture component: its output pin is driven by `TDemoGraphRig::Send`.
class TCaptureOutput : public TVokComponent {
  public:
    explicit TCaptureOutput(TVokComponent* owner)
        : TVokComponent(owner), m_output(MakePin<TDruVokAudioSourcePin>(this, TZemPinHandler{})) {
        SetName("DruDSAudioIn1");
    }
    TVokPinPtr<TDruVokAudioSourcePin> m_output;
};

/// The graph built, its generators enabled and started; `Send` feeds one captured buffer.
class TDemoGraphRig {
  public:
    TDemoGraphRig() : m_form(std::make_unique<TVokForm>()) {
        m_form->SetName("Form1");
        m_capture = new TCaptureOutput(m_form.get());
        TDruDemoDisplays displays;
        auto display = [&] { return (new TKeepingInput(m_form.get()))->GetInputPin(); };
        for (auto& pin : displays.m_scope1) {
            pin = display();
        }
        for (auto& pin : displays.m_scope2) {
            pin = display();
        }
        for (auto& pin : displays.m_scope3) {
            pin = display();
        }
        displays.m_waterfall = display();
        m_graph = BuildDemoGraph(*m_form, *m_capture->m_output, displays);
        m_graph.EnableGenerators(true);

        uint8_t record[kDruFormatRecordSize];
        DruStoreWaveFormat(DruMakeWaveFormat(kRate, 3, 2, 16), record);
        TRef<TVokNotifyOperation> start =
            MakeRef<TVokStartWaveOperation>(record, static_cast<float>(kCaptureBuffersPerSecond));
        m_capture->m_output->Notify(start.Get());

        for (int b = 0; b < 8; ++b) {
            TRef<TDruAudioBuffer> buffer = MakeRef<TDruAudioBuffer>(kRate, 3u, kFrames, 2u, 16u);
            auto* samples = reinterpret_cast<int16_t*>(buffer->GetWritePointer());
            for (uint32_t frame = 0; frame < kFrames; ++frame) {
                const double t = (b * kFrames + frame) * 2.0 * std::numbers::pi / kRate;
                samples[2 * frame] = static_cast<int16_t>(8000.0 * std::sin(1000.0 * t));
                samples[2 * frame + 1] = static_cast<int16_t>(4000.0 * std::sin(3000.0 * t));
            }
            m_buffers.push_back(buffer);
        }
    }
    ~TDemoGraphRig() {
        m_capture->m_output->SendStop();
        m_graph.EnableGenerators(false);
    }

    /// Sends the next captured buffer through the whole graph (synchronously).
    void Send() {
        m_capture->m_output->SendBuffer(m_buffers[m_next]);
        m_next = (m_next + 1) % m_buffers.size();
    }

  private:
    std::unique_ptr<TVokForm> m_form;
    TCaptureOutput* m_capture = nullptr;
    TDruDemoGraph m_graph;
    std::vector<TRef<TDruAudioBuffer>> m_buffers;
    size_t m_next = 0;
};

} // namespace benchrig
