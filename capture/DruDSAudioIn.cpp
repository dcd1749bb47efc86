/*
 * Captures audio from a device through a filter graph and delivers it as buffers on an output pin.
 * StartCapture holds the component's write lock throughout. It builds the graph (builder, filter
 * graph, and a capture filter for the resolved device), connects the capture filter to a sample
 * grabber in the demanded format, announces the connected format downstream, sizes the block queue
 * and runs the graph. The grabber callback enqueues each sample, and the notify thread's
 * DeliverBlocks drains the queue under the same lock, stamping and sending each buffer. Graph
 * events, device or format changes and stop operations on the pin stop, abort or close the graph.
 * An unhandled setup report is stored during the build and rethrown by StartCapture.
 */
#include "capture/DruDSAudioIn.h"

#include "buffers/DruAudioBuffer.h"
#include "buffers/ZemVokOperations.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

/// Ends a connection step after its failure was reported (and handled: an unhandled one is
/// already on its way as `EDSException`), so that a failing build reports once.
struct THoxConnectionFailed {};

constexpr uint16_t kFormatTagPcm = 1;

// These are little-endian reads, independent of host byte order and alignment. For example, the
// bytes 0x01 0x00 give 1.
uint16_t Load16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t Load32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
           (uint32_t{bytes[3]} << 24);
}

/// (1 << channels) − 1, for any channel count.
uint32_t MaskOfChannelCount(uint32_t channels) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the separate branch. Examples: 2
    // channels give 0x3, and 0 channels give 0.
    return channels >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << channels) - 1;
}

/// The extensible record completed from the first 18 bytes of a plain wave format block.
void CompleteFormatRecord(const uint8_t* block, uint8_t* record) {
    // Fields are read at the standard wave header offsets: channels at 2, rate at 4, byte rate at
    // 8, block align at 12 and bits at 14. The block must therefore hold at least 16 bytes.
    TDruWaveFormat format;
    format.m_formatTag = kDruFormatTagExtensible;
    format.m_channels = Load16(block + 2);
    format.m_samplesPerSecond = Load32(block + 4);
    format.m_averageBytesPerSecond = Load32(block + 8);
    format.m_blockAlign = Load16(block + 12);
    format.m_bitsPerSample = Load16(block + 14);
    format.m_extraSize = kDruFormatExtraSize;
    // All sample bits are taken as valid, and the mask assigns one speaker bit per channel in
    // order. For example, 6 channels give 0x3F.
    format.m_validBitsPerSample = format.m_bitsPerSample;
    format.m_channelMask = MaskOfChannelCount(format.m_channels);
    format.m_subFormat = kDruSubFormatPcm;
    DruStoreWaveFormat(format, record);
}

/// The grabber's media type for the demanded format: the whole extensible record for more than
/// two channels or more than 16 bits, otherwise its first 18 bytes as plain PCM.
THoxMediaType MakeMediaType(const TDruAudioFormat& audioFormat) {
    THoxMediaType mediaType;
    mediaType.m_majorAudio = true;
    mediaType.m_subtypePcm = true;
    mediaType.m_fixedSizeSamples = true;
    mediaType.m_temporalCompression = false;
    mediaType.m_sampleSize = 1;
    mediaType.m_formatType = hftWaveFormatEx;
    const uint8_t* record = audioFormat.GetFormatRecord();
    if (audioFormat.GetChannels() > 2 || audioFormat.GetBits() > 16) {
        // Bytes 16–17 hold the extra size, and the copy covers the header plus those extra bytes,
        // capped at the record size. For example, an extra size of 22 copies 40 bytes unless the
        // cap is smaller.
        const uint32_t size = std::min<uint32_t>(18u + Load16(record + 16), kDruFormatRecordSize);
        mediaType.m_format.assign(record, record + size);
    } else {
        // Here the tag is rewritten to plain PCM and the extra size is zeroed, so the grabber sees
        // a bare 18-byte header.
        mediaType.m_format.assign(record, record + 18);
        mediaType.m_format[0] = static_cast<uint8_t>(kFormatTagPcm);
        mediaType.m_format[1] = 0;
        mediaType.m_format[16] = 0;
        mediaType.m_format[17] = 0;
    }
    return mediaType;
}

} // namespace

// ---- modes -----------------------------------------------------------------------------------

void TDruAudioModes::Fill(const THoxCaptureFilter* capture) {
    // The list is cleared first, so a null capture filter leaves it empty.
    m_modes.clear();
    if (capture == nullptr) {
        return;
    }
    for (const THoxAudioCapability& capability : capture->GetCapabilities()) {
        const THoxMediaType& type = capability.m_mediaType;
        // Capabilities of another format type, or shorter than the basic header, are skipped.
        if (type.m_formatType != hftWaveFormatEx || type.m_format.size() < 18) {
            continue;
        }
        TDruAudioModeFormat mode;
        const uint16_t tag = Load16(type.m_format.data());
        // An extensible block long enough is copied as it is. A plain PCM block is widened to an
        // extensible record, so these modes share one layout.
        if (tag == kDruFormatTagExtensible && type.m_format.size() >= kDruFormatRecordSize) {
            std::copy_n(type.m_format.begin(), kDruFormatRecordSize, mode.m_format.begin());
        } else if (tag == kFormatTagPcm) {
            CompleteFormatRecord(type.m_format.data(), mode.m_format.data());
        }
        mode.m_limits = capability.m_limits;
        m_modes.push_back(mode);
    }
}

// ---- creation and destruction ------------------------------------------------------------------

TDruDSAudioIn::TDruDSAudioIn(TVokComponent* owner) : TVokComponent(owner) {
    const bool designing = owner != nullptr && owner->IsDesigning();
    // Every graph event is routed to GraphEvent. The graph gets m_lock so that its event drain
    // excludes capture and delivery.
    m_graph = std::make_unique<TDSGraph>(this, &m_lock,
                                         [this](int32_t code, intptr_t param1, intptr_t param2) {
                                             GraphEvent(code, param1, param2);
                                         });
    m_storedEnabled = true;
    m_sources = std::make_unique<TDSSwitches>();
    m_device =
        std::make_unique<TDSAudioCaptureDevice>(&m_lock, [this](TDSDevice&) { DeviceChanged(); });
    m_queue = std::make_unique<THoxDSBufferQueue>();
    m_outputPin = MakePin<TDruVokAudioSourcePin>(
        this, TZemPinHandler::Of<&TDruDSAudioIn::ProcessOutputOperation>(this));
    m_enablePin = MakePin<TVokBoolStatePin>(
        this, 0, [this](TVokBoolStatePin&, bool value) { SetEnabled(value); });
    TVokObject::LinkObjects(&m_lock, m_outputPin.get());
    TVokObject::LinkObjects(&m_lock, m_enablePin.get());
    {
        TVokWriteLockSection section(m_lock);
        ReleaseReferences();
    }
    m_audioFormat = std::make_unique<TDruAudioFormat>(
        &m_lock, [this](TDruAudioFormatBasic&) { FormatChanged(); });
    m_modes = std::make_unique<TDruAudioModes>();
    // In design state neither the grabber callback nor the notify thread exists. RunGraph,
    // StopPolling and the destructor check for the null thread.
    if (!designing) {
        m_grabberCallback = std::make_unique<THoxDSSampleGrabberCB>(
            [this](const THoxMediaSample& sample) { SampleArrived(sample); });
        m_notifyThread = std::make_unique<TZemNotifyThread>([this] { DeliverBlocks(); });
    }
}

TDruDSAudioIn::~TDruDSAudioIn() {
    try {
        // AbortCapture can throw EDSException through an unhandled stop report.
        AbortCapture();
    } catch (...) {
        // Destruction goes on: the graph is torn down below whatever the stop answered.
    }
    if (m_notifyThread != nullptr) {
        // Polling ends before the graph and queue are torn down below.
        m_notifyThread->Stop();
    }
    {
        TVokWriteLockSection section(m_lock);
        try {
            TearDownGraph();
        } catch (...) {
        }
        ReleaseReferences();
        m_graph->ReleaseFilterGraph();
    }
    // The notify thread and grabber callback go before the queue they fill and drain.
    m_notifyThread.reset();
    m_grabberCallback.reset();
    m_enablePin.reset();
    m_outputPin.reset();
    m_queue.reset();
    m_sources.reset();
    m_device.reset();
    m_modes.reset();
    m_graph.reset();
    m_audioFormat.reset();
}

const TVokClassInfo& TDruDSAudioIn::ClassInfo() {
    using T = TDruDSAudioIn;
    static const TVokClassInfo info(
        "TDruDSAudioIn", &TVokComponent::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Bool("Enabled", &T::GetEnabled, &T::SetEnabled, true),
            TVokProp::Object("AudioFormat", &T::GetAudioFormat, &T::SetAudioFormat),
            TVokProp::Object("AudioCaptureDevice", &T::GetAudioCaptureDevice,
                             &T::SetAudioCaptureDevice),
            TVokProp::Object("Graph", &T::GetGraph, &T::SetGraph),
            TVokProp::Object("OutputPin", &T::GetOutputPin),
            TVokProp::Object("EnablePin", &T::GetEnablePin),
        });
    return info;
}

// ---- properties
// ----------------------------------------------------------------------------------

bool TDruDSAudioIn::GetEnabled() const {
    // At design time this returns the stored flag. At run time it returns the live flag, so
    // Enabled reads false after a failed start.
    return IsDesigning() ? m_storedEnabled : m_capturing.load(std::memory_order_acquire);
}

void TDruDSAudioIn::SetEnabled(bool enabled) {
    // While designing or loading, only the flag and the pin's value are recorded; Loaded starts
    // the capture later if the flag is set.
    if (IsDesigning() || IsLoading()) {
        m_storedEnabled = enabled;
        m_enablePin->SetValue(enabled);
        return;
    }
    if (enabled) {
        // SetEnabled(true) while already capturing still clears the queue and re-announces the
        // stream before RunGraph returns early; Start skips all of that.
        StartCapture();
    } else {
        StopCapture();
    }
}

void TDruDSAudioIn::Start() {
    if (!m_capturing.load(std::memory_order_acquire)) {
        StartCapture();
    }
}

void TDruDSAudioIn::Stop() {
    if (m_capturing.load(std::memory_order_acquire)) {
        StopCapture();
    }
}

void TDruDSAudioIn::Loaded() {
    TVokComponent::Loaded();
    if (!IsDesigning() && m_storedEnabled) {
        StartCapture();
    }
}

void TDruDSAudioIn::SetAudioFormat(TDruAudioFormat* format) {
    if (format == nullptr) {
        // Null is rejected, and a non-null format is copied into the owned object rather than
        // adopted.
        throw std::invalid_argument(GetName() + ": AudioFormat cannot be set to nothing");
    }
    m_audioFormat->Assign(format);
}

void TDruDSAudioIn::SetAudioCaptureDevice(TDSAudioCaptureDevice* device) {
    if (device == nullptr) {
        throw std::invalid_argument(GetName() + ": AudioCaptureDevice cannot be set to nothing");
    }
    m_device->Assign(device);
}

void TDruDSAudioIn::SetGraph(TDSGraph* graph) {
    if (graph == nullptr) {
        throw std::invalid_argument(GetName() + ": Graph cannot be set to nothing");
    }
    m_graph->Assign(graph);
}

uint64_t TDruDSAudioIn::GetOverflowCount() const {
    return m_graph->GetOverflowCount();
}

uint64_t TDruDSAudioIn::GetRecoveryCount() const {
    return m_graph->GetRecoveryCount();
}

// ---- building
// --------------------------------------------------------------------------------------

void TDruDSAudioIn::PrepareGraph() {
    // Once prepared, the graph is reused until CloseGraph clears the flag.
    if (m_prepared) {
        return;
    }
    m_buildError = nullptr;
    m_moniker = m_device->ResolveMoniker();
    // A copy is kept because a failing build calls ReleaseReferences, which clears m_moniker.
    std::optional<THoxCaptureDeviceDesc> moniker = m_moniker;
    BuildGraph();
    if (m_moniker != moniker) {
        // The build released the references (a failure); the device stays resolved.
        m_moniker = moniker;
    }
    // This runs even after a failed build and returns false when no filter graph is left.
    // StartCapture then rethrows a stored error.
    if (ConnectGraph()) {
        m_mediaControl = m_graph->GetFilterGraph();
        // Media control is the same shared filter graph, and the component counts as prepared only
        // when it is non-null.
        m_prepared = m_mediaControl != nullptr;
    }
}

bool TDruDSAudioIn::BuildGraph() {
    // 1. Nothing of an earlier graph survives a new build.
    const std::optional<THoxCaptureDeviceDesc> moniker = m_moniker;
    ReleaseReferences();
    m_graph->ReleaseFilterGraph();
    m_moniker = moniker;
    ++m_buildCount;
    // 2. The builder; its failure reaches the caller.
    if (m_builder == nullptr) {
        // ReleaseReferences just reset m_builder, so every build makes a new builder.
        try {
            m_builder = std::make_shared<THoxCaptureGraphBuilder>();
        } catch (const std::bad_alloc&) {
            m_graph->ReportError(kDSErrorBuildGraphBuilder, kHoxErrorNoMemory);
            return false;
        }
    }
    try {
        // 3. The filter graph.
        THoxResult result = m_graph->CreateFilterGraph();
        if (result != kHoxOk) {
            m_graph->ReportError(kDSErrorBuildGraph, result);
            return false;
        }
        // 4. Additional filters.
        m_graph->AddAdditionalFilters();
        // 5. The builder works on the filter graph.
        result = m_builder->SetFiltergraph(m_graph->GetFilterGraph());
        if (result != kHoxOk) {
            m_graph->ReportError(kDSErrorBuildGraphBuilder, result);
            return false;
        }
        // 6. No device: a graph without capture filter.
        if (!m_moniker.has_value()) {
            return true;
        }
        // 7. The capture filter.
        THoxFilterGraph& filterGraph = *m_graph->GetFilterGraph();
        // A device with no input channels gets no capture filter and fails with an invalid-device
        // report.
        if (m_moniker->m_maxInputChannels > 0) {
            m_captureFilter =
                std::make_shared<THoxCaptureFilter>(filterGraph.GetServicePtr(), *m_moniker);
        }
        if (m_captureFilter == nullptr) {
            m_graph->ReportError(kDSErrorCreateCaptureFilter, kHoxErrorInvalidDevice);
            return false;
        }
        // Negotiation support is cleared again if adding fails, so step 13 only sizes blocks for a
        // filter that is in the graph.
        m_bufferNegotiation = m_builder->FindBufferNegotiation(m_captureFilter.get());
        result = filterGraph.AddFilter(m_captureFilter, "");
        if (result != kHoxOk) {
            m_captureFilter.reset();
            m_bufferNegotiation = false;
            m_graph->ReportError(kDSErrorAddCaptureFilter, result);
            return false;
        }
        return true;
    } catch (const EDSException&) {
        // Unhandled reports from steps 3–7 are stored rather than propagated, and the half-built
        // graph is dropped.
        m_buildError = std::current_exception();
        ReleaseReferences();
        m_graph->ReleaseFilterGraph();
        return false;
    }
}

bool TDruDSAudioIn::ConnectGraph() {
    if (m_graph->GetFilterGraph() == nullptr) {
        return false;
    }
    // When already connected, only the sources are collected again and OnGraphBuilt is raised
    // again.
    if (!m_connected) {
        try {
            // 8. Activation (registration).
            m_graph->Activate();
            if (m_captureFilter != nullptr) {
                ConnectCaptureFilter();
            }
            // 16. Event notification.
            m_graph->SetUpEventNotification();
            m_connected = true;
        } catch (const EDSException&) {
            m_buildError = std::current_exception();
            TearDownGraph();
            return false;
        } catch (const THoxConnectionFailed&) {
            TearDownGraph();
            return false;
        }
    }
    // 17. Input sources, then the event.
    m_sources->Collect(m_captureFilter.get());
    m_graph->RaiseGraphBuilt();
    return true;
}

void TDruDSAudioIn::FailConnection(const char* message, THoxResult code) {
    m_graph->ReportError(message, code);
    // This is reached only when the handler set Handled. The throw still skips the remaining
    // steps, so the build reports once.
    throw THoxConnectionFailed{};
}

void TDruDSAudioIn::ConnectCaptureFilter() {
    THoxFilterGraph& filterGraph = *m_graph->GetFilterGraph();
    // 9. The grabber.
    std::shared_ptr<THoxFilter> filter = filterGraph.FindFilterByName(kGrabberName);
    // A grabber already in the graph under kGrabberName is reused.
    if (filter == nullptr) {
        auto grabber = std::make_shared<THoxSampleGrabber>();
        const THoxResult result = filterGraph.AddFilter(grabber, kGrabberName);
        if (result != kHoxOk) {
            FailConnection(kDSErrorSetGrabber, result);
        }
        filter = grabber;
    }
    m_grabber = std::dynamic_pointer_cast<THoxSampleGrabber>(filter);
    // A filter with that name that is not a sample grabber fails as an invalid device.
    if (m_grabber == nullptr) {
        FailConnection(kDSErrorSetGrabber, kHoxErrorInvalidDevice);
    }
    // 10. The grabber takes exactly the demanded format.
    THoxMediaType mediaType;
    try {
        mediaType = MakeMediaType(*m_audioFormat);
    } catch (const std::bad_alloc&) {
        FailConnection(kDSErrorSetGrabberFormat, kHoxErrorNoMemory);
    }
    THoxResult result = m_grabber->SetMediaType(mediaType);
    if (result != kHoxOk) {
        FailConnection(kDSErrorSetGrabberFormat, result);
    }
    // 11. The device's capabilities.
    m_modes->Fill(m_captureFilter.get());
    // 12. The device captures exactly that format, or the build fails.
    result = m_captureFilter->SetFormat(mediaType);
    if (result != kHoxOk) {
        FailConnection(kDSErrorSetFormat, result);
    }
    // 13. The block size.
    if (m_bufferNegotiation) {
        // Bytes per block are block align times frames per buffer; for example, 4-byte frames ×
        // 1024 frames gives 4096. The product is computed in 64 bits and capped at INT32_MAX so
        // the narrowing cannot wrap.
        const uint64_t bytes =
            uint64_t{m_audioFormat->GetBlockAlign()} * m_audioFormat->GetBufferSize();
        m_captureFilter->SuggestAllocatorProperties(
            -1,
            static_cast<int32_t>(std::min<uint64_t>(bytes, std::numeric_limits<int32_t>::max())),
            -1, -1);
    }
    // 14. The connection: the capture stream is opened here.
    result = m_builder->RenderStream(*m_captureFilter, *m_grabber);
    if (result != kHoxOk) {
        FailConnection(kDSErrorSetGrabber, result);
    }
    // 15. Grabber settings.
    m_grabber->SetBufferSamples(false);
    m_grabber->SetOneShot(false);
    m_grabber->SetCallback(m_grabberCallback.get(), 0);
}

void TDruDSAudioIn::TearDownGraph() {
    // The capture is stopped first, which does nothing when idle. The capture filter and builder
    // stay until ReleaseReferences.
    StopCapture();
    m_graph->Deactivate();
    m_sources->Clear();
    m_modes->Clear();
    m_grabber.reset();
    if (m_captureFilter != nullptr) {
        m_graph->RemoveDownstream(*m_captureFilter);
    }
    m_connected = false;
}

void TDruDSAudioIn::ReleaseReferences() {
    // Only references are dropped here; the filter graph is released separately through
    // ReleaseFilterGraph.
    m_builder.reset();
    m_captureFilter.reset();
    m_bufferNegotiation = false;
    m_grabber.reset();
    m_moniker.reset();
    m_mediaControl.reset();
}

void TDruDSAudioIn::CloseGraph() {
    // Teardown runs only when prepared, but the references, filter graph and queue buffers are
    // released in every case.
    if (m_prepared) {
        TearDownGraph();
    }
    {
        TVokWriteLockSection section(m_lock);
        ReleaseReferences();
        m_graph->ReleaseFilterGraph();
        // No stream is left to write into the queue's buffers; the next start makes them anew.
        m_queue->Release();
    }
    m_device->ClearCurrent();
    m_prepared = false;
    m_connected = false;
}

// ---- running
// -----------------------------------------------------------------------------------------

void TDruDSAudioIn::StartCapture() {
    // Held throughout, so the delivery thread never sees the flags and the connected format
    // change under it (it holds the same group while it delivers).
    TVokWriteLockSection section(m_lock);
    // Blocks left from an earlier run are never delivered.
    m_queue->Clear();
    PrepareGraph();
    if (!m_prepared) {
        if (m_buildError != nullptr) {
            // The exchange clears the stored error, so each failure is rethrown once.
            std::rethrow_exception(std::exchange(m_buildError, nullptr));
        }
        return;
    }
    m_firstBufferSent = false;
    // The grabber (created when a graph without device has none yet).
    const std::shared_ptr<THoxFilterGraph>& filterGraph = m_graph->GetFilterGraph();
    // A graph without a device skipped ConnectCaptureFilter, so no grabber may exist yet. A
    // failure here is reported, and the start goes on.
    std::shared_ptr<THoxFilter> filter = filterGraph->FindFilterByName(kGrabberName);
    if (filter == nullptr) {
        auto grabber = std::make_shared<THoxSampleGrabber>();
        const THoxResult result = filterGraph->AddFilter(grabber, kGrabberName);
        if (result != kHoxOk) {
            m_graph->ReportError(kDSErrorSetGrabber, result);
        } else {
            filter = grabber;
        }
    }
    if (filter != nullptr) {
        m_grabber = std::dynamic_pointer_cast<THoxSampleGrabber>(filter);
        if (m_grabber == nullptr) {
            m_graph->ReportError(kDSErrorSetGrabber, kHoxErrorInvalidDevice);
        }
    }
    // This does nothing when the grabber has no connected wave format.
    AnnounceStream();
    // The queue is prepared only when not already capturing. A failed, handled preparation leaves
    // the graph stopped.
    if (!m_capturing.load(std::memory_order_acquire) && !PrepareQueue()) {
        return;
    }
    RunGraph();
}

bool TDruDSAudioIn::PrepareQueue() {
    // AnnounceStream fills m_connectedFormat. A zero block align means no format was announced.
    const TDruWaveFormat format = DruLoadWaveFormat(m_connectedFormat.data());
    if (m_captureFilter == nullptr || format.m_blockAlign == 0) {
        // Nothing will be captured: no device, or no connected format to deliver with.
        return true;
    }
    // A buffer size of 0 is treated as 1, so the division below never divides by zero.
    const uint32_t blockFrames = std::max<uint32_t>(m_audioFormat->GetBufferSize(), 1);
    // The slot count rounds up. For example, if kQueueSeconds were 2, at 48000 Hz with 1024-frame
    // blocks 96000/1024 becomes 94 slots, then it is clamped to 16..4096.
    const uint64_t slots =
        (uint64_t{kQueueSeconds} * format.m_samplesPerSecond + blockFrames - 1) / blockFrames;
    try {
        m_queue->Prepare(format, blockFrames,
                         static_cast<uint32_t>(std::clamp<uint64_t>(slots, 16, 4096)));
    } catch (const std::invalid_argument&) {
        m_graph->ReportError(kDSErrorStartCapture, kHoxErrorInvalidFormat);
        return false;
    } catch (const std::exception&) {
        m_graph->ReportError(kDSErrorStartCapture, kHoxErrorNoMemory);
        return false;
    }
    return true;
}

void TDruDSAudioIn::AnnounceStream() {
    if (m_grabber == nullptr) {
        return;
    }
    THoxMediaType mediaType;
    if (m_grabber->GetConnectedMediaType(mediaType) != kHoxOk ||
        mediaType.m_formatType != hftWaveFormatEx || mediaType.m_format.size() < 18) {
        return;
    }
    const uint8_t* block = mediaType.m_format.data();
    // An extensible block is copied whole only when it has 40 bytes; anything shorter, or plain,
    // is widened.
    if (Load16(block) == kDruFormatTagExtensible && mediaType.m_format.size() >= 40) {
        std::copy_n(block, kDruFormatRecordSize, m_connectedFormat.begin());
    } else {
        CompleteFormatRecord(block, m_connectedFormat.data());
    }
    const double samplesPerSecond = Load32(m_connectedFormat.data() + 4);
    // The rate is blocks per second, for example 48000 / 1024 = 46.875.
    const auto rate = static_cast<float>(samplesPerSecond / m_audioFormat->GetBufferSize());
    const TRef<TVokStartWaveOperation> start =
        MakeRef<TVokStartWaveOperation>(m_connectedFormat.data(), rate);
    m_outputPin->Notify(start.Get());
}

void TDruDSAudioIn::RunGraph() {
    // A graph that is already running is left as it is.
    if (m_graph->GetFilterGraph() != nullptr && m_capturing.load(std::memory_order_acquire)) {
        return;
    }
    if (!ConnectGraph()) {
        return;
    }
    if (m_mediaControl != nullptr) {
        const THoxResult result = m_mediaControl->Run();
        if (result != kHoxOk) {
            // The graph is stopped before the report, and the capturing flag stays false.
            m_mediaControl->Stop();
            m_graph->ReportError(kDSErrorStartCapture, result);
            return;
        }
        m_capturing.store(true, std::memory_order_release);
        if (m_notifyThread != nullptr) {
            // Polling starts only after the capturing flag is published.
            m_notifyThread->SetPollPeriod(kPollPeriod);
        }
    } else {
        m_graph->ReportError(kDSErrorStartCapture, 0);
    }
}

void TDruDSAudioIn::StopCapture() {
    TVokWriteLockSection section(m_lock);
    // When not capturing, nothing happens and no stop is sent downstream.
    if (!m_capturing.load(std::memory_order_acquire)) {
        return;
    }
    if (const std::shared_ptr<THoxFilterGraph> filterGraph = m_graph->GetFilterGraph()) {
        const THoxResult result = filterGraph->Stop();
        // After a failed stop that was handled, capture stays flagged and the queue keeps its
        // blocks.
        if (result != kHoxOk) {
            m_graph->ReportError(kDSErrorStopCapture, result);
            return;
        }
    }
    // Queued blocks are discarded, then downstream gets a stop, then polling ends.
    m_queue->Clear();
    m_outputPin->SendStop();
    m_capturing.store(false, std::memory_order_release);
    StopPolling();
}

void TDruDSAudioIn::AbortCapture() {
    TVokWriteLockSection section(m_lock);
    // Unlike StopCapture, this keeps the queued blocks and sends no stop downstream.
    if (!m_capturing.load(std::memory_order_acquire)) {
        return;
    }
    if (m_graph->GetFilterGraph() != nullptr) {
        if (m_mediaControl != nullptr) {
            const THoxResult result = m_mediaControl->Stop();
            if (result != kHoxOk) {
                m_graph->ReportError(kDSErrorStopCapture, result);
                return;
            }
            m_capturing.store(false, std::memory_order_release);
        }
    } else {
        m_capturing.store(false, std::memory_order_release);
    }
    // The blocks still queued go out at the wake this gives.
    StopPolling();
}

void TDruDSAudioIn::StopPolling() {
    if (m_notifyThread != nullptr && !m_capturing.load(std::memory_order_acquire)) {
        // A period of 0 is set only once the capturing flag is false.
        m_notifyThread->SetPollPeriod(std::chrono::milliseconds(0));
    }
}

// ---- delivery
// ------------------------------------------------------------------------------------------

void TDruDSAudioIn::SampleArrived(const THoxMediaSample& sample) noexcept {
    // This does not take m_lock. Because it is noexcept, an exception thrown by Enqueue terminates
    // the program.
    m_queue->Enqueue(sample.m_startTime, sample.m_stopTime, sample.m_data, sample.m_length);
}

void TDruDSAudioIn::DeliverBlocks() {
    // The poll's usual case: nothing waits, and the group is not taken.
    if (m_queue->GetCount() == 0) {
        return;
    }
    try {
        TVokWriteLockSection section(m_lock);
        // At most kMaxBlocksPerWake blocks go out per wake; the rest are handled after an
        // immediate Signal.
        for (int count = 0; count < kMaxBlocksPerWake; ++count) {
            THoxDSQueueEntry* entry = m_queue->Front();
            if (entry == nullptr) {
                return;
            }
            try {
                DeliverEntry(*entry);
            } catch (...) {
                // The slot goes back all the same: a block that fails is not tried again.
                ReportDataError();
            }
            // A failed pop is reported and the loop goes on with the next entry.
            if (!m_queue->PopFront()) {
                ReportDataError("capture: no audio buffer could be made for the queue");
            }
        }
        if (m_queue->GetCount() > 0 && m_notifyThread != nullptr) {
            // The rest at the next wake, at once: the group is free for others in between.
            m_notifyThread->Signal();
        }
    } catch (...) {
        // This also catches failures of taking the lock or of a report inside the loop.
        ReportDataError();
    }
}

void TDruDSAudioIn::DeliverEntry(THoxDSQueueEntry& entry) {
    if (entry.m_length == 0) {
        // A slot that had no buffer to fill.
        return;
    }
    TDruAudioBuffer& buffer = *entry.m_buffer;
    // Whole frames only: the queue stores nothing else. Shrinking stays in place.
    buffer.SetSize(entry.m_length / buffer.GetBlockAlign(), true);
    TTavTimeStamp* stamp = buffer.GetTimeStamp();
    stamp->SetTimeValid(true);
    stamp->SetStartTime(entry.m_startTime);
    stamp->SetStopTime(entry.m_stopTime);
    try {
        // The whole downstream chain runs here. Sent as it is (not through `SendBuffer`, which
        // would make a new operation and swallow what the receivers raise).
        m_outputPin->Notify(entry.m_operation.Get());
    } catch (...) {
        ReportDataError();
    }
    // After each start, the first delivered buffer is followed by one resume operation. Empty
    // slots return earlier and do not count.
    if (!m_firstBufferSent) {
        m_firstBufferSent = true;
        const TRef<TVokZemResumeOperation> resume = MakeRef<TVokZemResumeOperation>();
        m_outputPin->Notify(resume.Get());
    }
}

// ---- callbacks
// -------------------------------------------------------------------------------------------

TVokNotifyResults TDruDSAudioIn::ProcessOutputOperation(TVokBasicPin*, const TVokGuid&,
                                                        TVokNotifyFlags,
                                                        TVokNotifyOperation* operation) {
    // A stop operation stops the capture unless it is also a start-sample-rate operation.
    if (OperationAs<TVokStartSampleRateOperation>(operation) == nullptr &&
        OperationAs<TVokStopOperation>(operation) != nullptr) {
        StopCapture();
    }
    return {};
}

void TDruDSAudioIn::GraphEvent(int32_t code, intptr_t, intptr_t) {
    // Abort and device loss stop the graph without clearing the queue or sending a stop. Other
    // codes are ignored here, though the graph still raises their handlers.
    if (code == kHoxEventErrorAbort || code == kHoxEventDeviceLost) {
        AbortCapture();
    }
}

void TDruDSAudioIn::DeviceChanged() {
    // After a device change the graph is stopped and closed, but capture is not restarted.
    Stop();
    CloseGraph();
}

void TDruDSAudioIn::FormatChanged() {
    // A format change while capturing is ignored; the new format applies once the graph is closed
    // and built again.
    if (!m_capturing.load(std::memory_order_acquire)) {
        CloseGraph();
    }
}
