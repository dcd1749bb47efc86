/*
 * Carries data buffers between components over pins. A source pin wraps each buffer in a
 * supplied-buffer operation and notifies its linked sinks. Every other notification (start, stop,
 * resume) goes out under the pin's write lock and is remembered, so a sink linked later is
 * replayed the current stream state, and a sink being unlinked hears a stop first. Sink pins pass
 * what they receive to a handler. A handler that throws on a clock operation is counted on the
 * owning component instead of failing the sender. The buffer stream types share one dispatch
 * function, registered once, and the real, combo and audio pins add stream type ids that their
 * QueryType overrides answer.
 */
#include "buffers/ZemVokStreamPins.h"

#include "pins/VokComponent.h"

#include <cstring>
#include <exception>

namespace {

// Writes the low `bytes` bytes of `value`, least significant first. For example, value 0xFFFE with
// 2 bytes stores 0xFE and then 0xFF. `offset + bytes` must stay within the 40-byte block; nothing
// checks this.
void StoreLittleEndian(TVokWaveFormatBlock& block, size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        block[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

/// Registers the buffer stream types once per process.
void EnsureBufferStreams() {
    // A function-local static is initialised exactly once, even with concurrent first calls. That
    // lets every pin constructor call this and pay only a flag check after the first time.
    static const bool s_registered = [] {
        auto& registry = TVokStreamTypeRegistry::Instance();
        for (const TVokGuid& type :
             {kZemRealBufferStreamType, kZemIntegerBufferStreamType, kDruAudioBufferStreamType}) {
            // The real, integer and audio buffer streams all use DispatchBuffer as their default
            // dispatch.
            registry.SetDefaultDispatch(type, &DispatchBuffer);
        }
        return true;
    }();
    (void)s_registered;
}

} // namespace

TVokWaveFormatBlock DefaultWaveFormatBlock() {
    // Extensible PCM: tag, channels, rate, bytes per second, alignment, bits, extra size, valid
    // bits, channel mask, then the PCM sub-format {00000001-0000-0010-8000-00AA00389B71}.
    constexpr uint32_t kChannels = 2;
    constexpr uint32_t kBits = 16;
    constexpr uint32_t kRate = 11024;
    // Bytes per frame: 16 / 8 × 2 = 4. The bytes-per-second field below stores this times the
    // rate.
    constexpr uint32_t kAlignment = kBits / 8 * kChannels;
    TVokWaveFormatBlock block{};
    StoreLittleEndian(block, 0, 0xFFFE, 2);
    StoreLittleEndian(block, 2, kChannels, 2);
    StoreLittleEndian(block, 4, kRate, 4);
    StoreLittleEndian(block, 8, kAlignment * kRate, 4);
    StoreLittleEndian(block, 12, kAlignment, 2);
    StoreLittleEndian(block, 14, kBits, 2);
    // The extra-size field counts the bytes after the 18-byte base fields: 40 − 18 = 22.
    StoreLittleEndian(block, 16, 22, 2);
    // The valid-bits field equals the container size, so every bit of each 16-bit sample is used.
    StoreLittleEndian(block, 18, kBits, 2);
    StoreLittleEndian(block, 20, 3, 4);
    // The sub-format identifier is laid out like a standard GUID. The first field is stored as 4
    // little-endian bytes, the next two as 2 bytes each, and the last 8 bytes are copied in order.
    StoreLittleEndian(block, 24, 0x00000001, 4);
    StoreLittleEndian(block, 28, 0x0000, 2);
    StoreLittleEndian(block, 30, 0x0010, 2);
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(block.data() + 32, tail, sizeof tail);
    return block;
}

TVokNotifyResults DispatchBuffer(TVokBasicPin* /*sender*/, TVokBasicPin* receiver,
                                 const TVokGuid& typeId, TVokNotifyFlags flags,
                                 TVokNotifyOperation* operation) {
    // Link-change notifications are not data, and a receiver that does not answer the buffer pin
    // interface cannot take buffers. Both get an empty result and nothing is delivered.
    if (flags.Contains(nfLinkChanged) || !receiver->QueryType(kZemBufferPinInterface)) {
        return {};
    }
    return receiver->Receive(typeId, operation, flags);
}

void ZemInitializeBufferStreams() {
    EnsureBufferStreams();
}

// ---- TZemVokSourcePin ------------------------------------------------------------------------

TZemVokSourcePin::TZemVokSourcePin(TVokComponent* owner) : TVokSourcePin(owner) {
    EnsureBufferStreams();
    AddStreamType(kVokClockType, TVokLinkHandler::Of<&TZemVokSourcePin::DispatchClock>(this));
    AddStreamTypeId(kZemBufferStreamType);
}

TZemVokSourcePin::~TZemVokSourcePin() {
    // Sinks still linked hear their stop from this class's RemoveLink.
    BeforeDestruction();
}

// The buffer reference moves into the operation, which keeps the buffer alive for the whole
// notification. The catch also covers an exception thrown while the operation is being created.
TVokNotifyResults TZemVokSourcePin::SendBuffer(TRef<IZemDataBuffer> buffer) {
    try {
        TRef<TVokNotifyOperation> operation =
            MakeRef<TVokSuppliedBufferOperation>(std::move(buffer));
        return Notify(operation.Get());
    } catch (...) {
        // A failing receiver must not stop the stream: the sender goes on with its next buffer,
        // and the failure is counted on the sending component.
        if (GetOwner() != nullptr) {
            GetOwner()->ReportDataError();
        }
        return {};
    }
}

TVokNotifyResults TZemVokSourcePin::SendStop() {
    TRef<TVokNotifyOperation> operation = MakeRef<TVokStopOperation>();
    return Notify(operation.Get());
}

// Every operation other than a buffer is sent and remembered under one write lock.
// GetRememberedStart takes the read side of that lock, so it sees the remembered start either
// before this notification or after it is stored. Remember runs only if Notify returned, so an
// operation whose notification throws is not remembered.
TVokNotifyResults TZemVokSourcePin::Notify(TVokNotifyOperation* operation) {
    // Buffers, the bulk of the traffic, change nothing that is remembered: they skip the
    // extra section.
    if (OperationAs<TVokSuppliedBufferOperation>(operation) != nullptr) {
        return TVokSourcePin::Notify(operation);
    }
    TVokWriteLockSection section(*this);
    const TVokNotifyResults result = TVokSourcePin::Notify(operation);
    Remember(operation);
    return result;
}

// The newest start replaces any earlier one, and a stop clears it. Other operations leave it
// unchanged here; subclasses remember more by overriding.
void TZemVokSourcePin::Remember(TVokNotifyOperation* operation) {
    if (OperationAs<TVokStartOperation>(operation) != nullptr) {
        m_start = operation;
    } else if (OperationAs<TVokStopOperation>(operation) != nullptr) {
        m_start.Reset();
    }
}

TRef<TVokNotifyOperation> TZemVokSourcePin::GetRememberedStart() const {
    // The lock section needs a non-const pin, hence the cast. A reference is returned, so the
    // start stays alive after the lock is released.
    TVokReadLockSection section(const_cast<TZemVokSourcePin&>(*this));
    return m_start;
}

// Nothing is replayed before the first start or after a stop, so a newly linked sink is not told
// of a stream that is not running.
void TZemVokSourcePin::Replay(TVokSinkPin* sink) {
    if (m_start) {
        NotifySink(m_start.Get(), sink);
    }
}

TVokNotifyResults TZemVokSourcePin::DispatchClock(TVokBasicPin* receiver,
                                                  const TVokGuid& /*typeId*/,
                                                  TVokNotifyFlags /*flags*/,
                                                  TVokNotifyOperation* operation) {
    // Link notifications are plain operations, so they never tick.
    if (receiver->QueryType(kVokClockType) &&
        OperationAs<TVokClockOperation>(operation) != nullptr) {
        receiver->Clock();
    }
    return {};
}

TVokNotifyResults TZemVokSourcePin::ReceiveUpstream(const TVokGuid& /*typeId*/,
                                                    TVokNotifyOperation* /*operation*/,
                                                    TVokNotifyFlags /*flags*/) {
    return {};
}

bool TZemVokSourcePin::QueryType(const TVokGuid& typeId) const {
    return typeId == kZemBufferPinInterface || TVokSourcePin::QueryType(typeId);
}

TVokNotifyResults TZemVokSourcePin::Receive(const TVokGuid& typeId, TVokNotifyOperation* operation,
                                            TVokNotifyFlags flags) {
    return ReceiveUpstream(typeId, operation, flags);
}

// The base link is added first, then the sink is replayed. This happens only when the link really
// connects this pin to a sink, so the sink starts in the current stream state.
void TZemVokSourcePin::AddLink(TVokBasicPin* pin, TVokBasicPin* dependency) {
    TVokSourcePin::AddLink(pin, dependency);
    if (auto* sink = dynamic_cast<TVokSinkPin*>(pin); sink != nullptr && IsConnectedTo(sink)) {
        Replay(sink);
    }
}

void TZemVokSourcePin::RemoveLink(TVokBasicPin* pin, bool keepPlaceholder) {
    // The sink hears its stop while the link still exists. Only after that does the base remove
    // the link.
    if (auto* sink = dynamic_cast<TVokSinkPin*>(pin); sink != nullptr && IsConnectedTo(sink)) {
        try {
            TRef<TVokNotifyOperation> stop = MakeRef<TVokStopOperation>();
            NotifySink(stop.Get(), sink);
        } catch (...) {
            // The link goes away whatever the sink makes of its stop.
        }
    }
    TVokSourcePin::RemoveLink(pin, keepPlaceholder);
}

// ---- TZemVokSinkPin --------------------------------------------------------------------------

TZemVokSinkPin::TZemVokSinkPin(TVokComponent* owner) : TVokSinkPin(owner) {
    EnsureBufferStreams();
    AddStreamTypeId(kZemBufferStreamType);
}

TVokNotifyResults TZemVokSinkPin::ReceiveData(const TVokGuid& /*typeId*/,
                                              TVokNotifyOperation* /*operation*/,
                                              TVokNotifyFlags /*flags*/) {
    return {};
}

bool TZemVokSinkPin::QueryType(const TVokGuid& typeId) const {
    return typeId == kZemBufferPinInterface || TVokSinkPin::QueryType(typeId);
}

TVokNotifyResults TZemVokSinkPin::Receive(const TVokGuid& typeId, TVokNotifyOperation* operation,
                                          TVokNotifyFlags flags) {
    try {
        return ReceiveData(typeId, operation, flags);
    } catch (...) {
        // Samples and ticks a component could not take are its own failure: it is counted on
        // the component and the stream goes on. Starts, stops and queries still fail their
        // caller, who is setting the stream up.
        if (OperationAs<TVokClockOperation>(operation) == nullptr || GetOwner() == nullptr) {
            throw;
        }
        GetOwner()->ReportDataError();
        return {};
    }
}

// ---- real pins -------------------------------------------------------------------------------

TZemVokRealSourcePin::TZemVokRealSourcePin(TVokComponent* owner, TZemPinHandler upstreamHandler)
    : TZemVokSourcePin(owner), m_upstreamHandler(upstreamHandler) {
    AddStreamType(kVokFloatType,
                  TVokLinkHandler::Of<&TZemVokRealSourcePin::DispatchFirstSample>(this));
    AddStreamTypeId(kZemRealBufferStreamType);
}

TVokNotifyResults TZemVokRealSourcePin::DispatchFirstSample(TVokBasicPin* receiver,
                                                            const TVokGuid& /*typeId*/,
                                                            TVokNotifyFlags flags,
                                                            TVokNotifyOperation* operation) {
    // Feeds receivers of the single float type with the first sample of each real buffer. For
    // example, a buffer holding 0.25, 0.5, … sends a single 0.25f. Other operations, non-real
    // buffers and empty buffers send nothing.
    if (flags.Contains(nfLinkChanged) || !receiver->QueryType(kVokFloatType)) {
        return {};
    }
    const auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation);
    const auto* buffer =
        supplied != nullptr ? BufferCast<TZemRealBuffer>(supplied->GetBuffer()) : nullptr;
    if (buffer == nullptr || buffer->GetSize() == 0) {
        return {}; // nothing to take a first sample from
    }
    TRef<TVokNotifyOperation> single =
        MakeRef<TVokSuppliedSingleOperation>(static_cast<float>(buffer->GetReadPointer()[0]));
    // The receiver's result is ignored; this dispatch always reports an empty result.
    receiver->Receive(kVokFloatType, single.Get(), flags);
    return {};
}

TVokNotifyResults TZemVokRealSourcePin::ReceiveUpstream(const TVokGuid& typeId,
                                                        TVokNotifyOperation* operation,
                                                        TVokNotifyFlags flags) {
    // Without a handler, operations coming back upstream are ignored with an empty result.
    if (!m_upstreamHandler.IsAssigned()) {
        return {};
    }
    return m_upstreamHandler(this, typeId, flags, operation);
}

bool TZemVokRealSourcePin::QueryType(const TVokGuid& typeId) const {
    return typeId == kZemRealBufferStreamType || TZemVokSourcePin::QueryType(typeId);
}

TZemVokRealSinkPin::TZemVokRealSinkPin(TVokComponent* owner, TZemPinHandler dataHandler)
    : TZemVokSinkPin(owner), m_dataHandler(dataHandler) {
    AddStreamTypeId(kZemRealBufferStreamType);
}

TVokNotifyResults TZemVokRealSinkPin::ReceiveData(const TVokGuid& typeId,
                                                  TVokNotifyOperation* operation,
                                                  TVokNotifyFlags flags) {
    // Without a data handler, the sink accepts everything it is sent and does nothing with it.
    if (!m_dataHandler.IsAssigned()) {
        return {};
    }
    return m_dataHandler(this, typeId, flags, operation);
}

bool TZemVokRealSinkPin::QueryType(const TVokGuid& typeId) const {
    return typeId == kZemRealBufferStreamType || TZemVokSinkPin::QueryType(typeId);
}

TZemVokComboRealSinkPin::TZemVokComboRealSinkPin(TVokComponent* owner, TZemPinHandler dataHandler)
    : TZemVokRealSinkPin(owner, dataHandler) {
    AddStreamTypeId(kVokFloatType);
    AddStreamTypeId(kVokRealType);
}

// The combo sink also accepts the single float and real value types next to real buffers. Its
// handler must therefore cope with single-value operations as well as buffer operations.
bool TZemVokComboRealSinkPin::QueryType(const TVokGuid& typeId) const {
    return typeId == kVokFloatType || typeId == kVokRealType ||
           TZemVokRealSinkPin::QueryType(typeId);
}

TZemVokComboRealIntSinkPin::TZemVokComboRealIntSinkPin(TVokComponent* owner,
                                                       TZemPinHandler dataHandler)
    : TZemVokComboRealSinkPin(owner, dataHandler) {
    // The integer variant adds the integer buffer stream and the single integer type on top of the
    // real and float types.
    AddStreamTypeId(kZemIntegerBufferStreamType);
    AddStreamTypeId(kVokIntegerType);
}

bool TZemVokComboRealIntSinkPin::QueryType(const TVokGuid& typeId) const {
    return typeId == kZemIntegerBufferStreamType || typeId == kVokIntegerType ||
           TZemVokComboRealSinkPin::QueryType(typeId);
}

// ---- audio pins ------------------------------------------------------------------------------

TDruVokAudioSourcePin::TDruVokAudioSourcePin(TVokComponent* owner, TZemPinHandler upstreamHandler)
    : TZemVokSourcePin(owner), m_upstreamHandler(upstreamHandler) {
    AddStreamTypeId(kDruAudioBufferStreamType);
}

TVokNotifyResults TDruVokAudioSourcePin::ReceiveUpstream(const TVokGuid& typeId,
                                                         TVokNotifyOperation* operation,
                                                         TVokNotifyFlags flags) {
    if (!m_upstreamHandler.IsAssigned()) {
        return {};
    }
    return m_upstreamHandler(this, typeId, flags, operation);
}

bool TDruVokAudioSourcePin::QueryType(const TVokGuid& typeId) const {
    return typeId == kDruAudioBufferStreamType || TZemVokSourcePin::QueryType(typeId);
}

// The base keeps the start and this override keeps the resume. A stop clears both, so once a
// stream stops, nothing is replayed.
void TDruVokAudioSourcePin::Remember(TVokNotifyOperation* operation) {
    TZemVokSourcePin::Remember(operation);
    if (OperationAs<TVokZemResumeOperation>(operation) != nullptr) {
        m_resume = operation;
    } else if (OperationAs<TVokStopOperation>(operation) != nullptr) {
        m_resume.Reset();
    }
}

void TDruVokAudioSourcePin::Replay(TVokSinkPin* sink) {
    // The start is replayed before the resume, so the sink knows the stream's format before it
    // hears that the stream resumes.
    TZemVokSourcePin::Replay(sink);
    if (m_resume) {
        NotifySink(m_resume.Get(), sink);
    }
}

TDruVokAudioSinkPin::TDruVokAudioSinkPin(TVokComponent* owner, TZemPinHandler dataHandler)
    : TZemVokSinkPin(owner), m_dataHandler(dataHandler) {
    AddStreamTypeId(kDruAudioBufferStreamType);
}

TVokNotifyResults TDruVokAudioSinkPin::ReceiveData(const TVokGuid& typeId,
                                                   TVokNotifyOperation* operation,
                                                   TVokNotifyFlags flags) {
    if (!m_dataHandler.IsAssigned()) {
        return {};
    }
    return m_dataHandler(this, typeId, flags, operation);
}

bool TDruVokAudioSinkPin::QueryType(const TVokGuid& typeId) const {
    return typeId == kDruAudioBufferStreamType || TZemVokSinkPin::QueryType(typeId);
}
