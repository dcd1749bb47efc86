#include "capture/HoxPulseCaptureService.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{2000};
constexpr std::chrono::milliseconds kStreamStartTimeout{5000};
constexpr const char* kHostName = "PulseAudio";
constexpr const char* kClientName = "Audio Recorder Demo";
/// Results for the client library's error codes: −(base + code), apart from the layer's own.
constexpr THoxResult kPulseResultBase = 20000;

THoxResult PulseResult(int error) {
    return error == PA_OK ? kHoxOk : -(kPulseResultBase + error);
}

pa_sample_format_t SampleFormatOf(uint32_t containerBits) {
    switch (containerBits) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return PA_SAMPLE_INVALID;
    }
}

THoxResult CheckStreamFormat(const THoxStreamFormat& format) {
    if (SampleFormatOf(format.m_containerBits) == PA_SAMPLE_INVALID || format.m_channels == 0 ||
        format.m_channels > PA_CHANNELS_MAX) {
        return kHoxErrorInvalidFormat;
    }
    if (format.m_sampleRate < kHoxMinSampleRate || format.m_sampleRate > kHoxMaxSampleRate) {
        return kHoxErrorInvalidSampleRate;
    }
    return kHoxOk;
}

/// One source as the server describes it.
struct TPulseSource {
    std::string m_name;
    std::string m_description;
    uint32_t m_channels = 0;
    uint32_t m_rate = 0;
};

THoxCaptureDeviceDesc DescribeSource(const TPulseSource& source) {
    THoxCaptureDeviceDesc desc;
    desc.m_friendlyName = source.m_description;
    desc.m_monikerName = HoxMakeMonikerNames({kHostName}, {source.m_name}).front();
    desc.m_maxInputChannels = std::max(source.m_channels, kHoxVirtualDeviceChannels);
    desc.m_defaultSampleRate = source.m_rate;
    return desc;
}

/// The source name a moniker names, or empty when it is not one of this service.
std::string SourceNameOf(const std::string& monikerName) {
    const std::string prefix = std::string(kHostName) + ":";
    return monikerName.rfind(prefix, 0) == 0 ? monikerName.substr(prefix.size()) : std::string();
}

// ---- connection ------------------------------------------------------------------------------

/// A threaded main loop (the event thread) with at most one context. Every call but the
/// constructor and destructor is made with the loop's lock held (`TLock`); callbacks of the
/// library run on the event thread with the lock held.
class TPulseConnection {
  public:
    /// Scoped hold of the loop's lock; not for the event thread.
    class TLock {
      public:
        explicit TLock(TPulseConnection& connection) : m_loop(connection.m_loop) {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~TLock() { pa_threaded_mainloop_unlock(m_loop); }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

      private:
        pa_threaded_mainloop* m_loop;
    };

    /// Starts the event thread. Throws std::bad_alloc when the loop cannot be had.
    TPulseConnection() : m_loop(pa_threaded_mainloop_new()) {
        if (m_loop == nullptr) {
            throw std::bad_alloc();
        }
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_free(m_loop);
            throw std::bad_alloc();
        }
    }
    /// Disconnects and ends the event thread. Not on the event thread.
    ~TPulseConnection() {
        {
            TLock lock(*this);
            DropContextLocked();
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    pa_threaded_mainloop* GetLoop() const { return m_loop; }
    pa_context* GetContext() const { return m_context; }
    bool IsReadyLocked() const {
        return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }
    /// Called on the event thread with every state change of the context.
    void SetStateHandler(std::function<void(pa_context_state_t)> handler) {
        m_stateHandler = std::move(handler);
    }

    /// Connects (a new context when the old one failed); bounded by `kConnectTimeout`.
    THoxResult ConnectLocked() {
        if (IsReadyLocked()) {
            return kHoxOk;
        }
        DropContextLocked();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), kClientName);
        if (m_context == nullptr) {
            return kHoxErrorNoMemory;
        }
        pa_context_set_state_callback(m_context, &ContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            const int error = pa_context_errno(m_context);
            DropContextLocked();
            return PulseResult(error != PA_OK ? error : PA_ERR_CONNECTIONREFUSED);
        }
        const bool settled = WaitLocked(
            [this] {
                const pa_context_state_t state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            kConnectTimeout);
        if (!settled) {
            DropContextLocked();
            return PulseResult(PA_ERR_TIMEOUT);
        }
        if (!IsReadyLocked()) {
            const int error = pa_context_errno(m_context);
            DropContextLocked();
            return PulseResult(error != PA_OK ? error : PA_ERR_CONNECTIONREFUSED);
        }
        return kHoxOk;
    }

    /// Waits (releasing the lock meanwhile) until `done` answers true or `timeout` passed;
    /// answers `done()`. Callbacks that change what `done` reads signal the loop.
    bool WaitLocked(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        struct TDeadline {
            pa_threaded_mainloop* m_loop;
            bool m_passed = false;
        } deadline{m_loop};
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when),
                       static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
        pa_time_event* event = api->time_new(
            api, &when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
                auto* passed = static_cast<TDeadline*>(userdata);
                passed->m_passed = true;
                pa_threaded_mainloop_signal(passed->m_loop, 0);
            },
            &deadline);
        while (!done() && !deadline.m_passed) {
            pa_threaded_mainloop_wait(m_loop);
        }
        if (event != nullptr) {
            api->time_free(event);
        }
        return done();
    }

    /// Runs `operation` (null: it could not be started) to its end, bounded.
    bool CompleteLocked(pa_operation* operation) {
        if (operation == nullptr) {
            return false;
        }
        // The lock is held: the operation cannot end before the callback is set.
        pa_operation_set_state_callback(
            operation,
            [](pa_operation*, void* userdata) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
            },
            m_loop);
        const bool done = WaitLocked(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
            kConnectTimeout);
        if (!done) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

  private:
    static void ContextState(pa_context* context, void* userdata) {
        auto* self = static_cast<TPulseConnection*>(userdata);
        pa_threaded_mainloop_signal(self->m_loop, 0);
        if (self->m_stateHandler) {
            self->m_stateHandler(pa_context_get_state(context));
        }
    }

    void DropContextLocked() {
        if (m_context != nullptr) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }

    pa_threaded_mainloop* const m_loop;
    /// Changed under the loop's lock.
    pa_context* m_context = nullptr;
    std::function<void(pa_context_state_t)> m_stateHandler;
};

/// The server's sources and its default source's name, from a connection of its own.
struct TPulseInventory {
    THoxResult m_result = kHoxOk;
    std::vector<TPulseSource> m_sources;
    std::string m_defaultSource;

    static TPulseInventory Take() {
        TPulseInventory inventory;
        try {
            TPulseConnection connection;
            TPulseConnection::TLock lock(connection);
            inventory.m_result = connection.ConnectLocked();
            if (inventory.m_result == kHoxOk) {
                inventory.ReadLocked(connection);
            }
        } catch (const std::bad_alloc&) {
            inventory.m_result = kHoxErrorNoMemory;
        }
        return inventory;
    }

    const TPulseSource* Find(const std::string& name) const {
        for (const TPulseSource& source : m_sources) {
            if (source.m_name == name) {
                return &source;
            }
        }
        return nullptr;
    }

  private:
    void ReadLocked(TPulseConnection& connection) {
        const bool listed = connection.CompleteLocked(pa_context_get_source_info_list(
            connection.GetContext(),
            [](pa_context*, const pa_source_info* info, int, void* userdata) {
                if (info != nullptr && info->name != nullptr) {
                    TPulseSource source;
                    source.m_name = info->name;
                    source.m_description =
                        info->description != nullptr ? info->description : info->name;
                    source.m_channels = info->sample_spec.channels;
                    source.m_rate = info->sample_spec.rate;
                    static_cast<TPulseInventory*>(userdata)->m_sources.push_back(std::move(source));
                }
            },
            this));
        const bool served = connection.CompleteLocked(pa_context_get_server_info(
            connection.GetContext(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                if (info != nullptr && info->default_source_name != nullptr) {
                    static_cast<TPulseInventory*>(userdata)->m_defaultSource =
                        info->default_source_name;
                }
            },
            this));
        if (!listed || !served) {
            m_result = PulseResult(PA_ERR_TIMEOUT);
        }
    }
};

// ---- stream ----------------------------------------------------------------------------------

/// An open capture stream on one source; see the header for its contract.
///
/// Locking: the connection's loop lock guards everything below that is not atomic. The owner's
/// thread takes it in `Start`, `Stop` and the destructor; the event thread holds it in every
/// callback.
class TPulseCaptureStream final : public THoxCaptureStreamBase {
  public:
    TPulseCaptureStream(std::string sourceName, const THoxStreamFormat& format,
                        IHoxSampleSink& sink, IHoxStreamListener& listener)
        : m_sourceName(std::move(sourceName)), m_format(format),
          m_blockBytes(format.m_framesPerBuffer * format.GetBlockAlign()), m_sink(sink),
          m_listener(listener) {
        m_staging.resize(m_blockBytes);
        m_connection.SetStateHandler([this](pa_context_state_t state) { ContextChanged(state); });
    }

    ~TPulseCaptureStream() override {
        // Nothing of this object is called back once the lock is released: the record stream,
        // the context's state handler and the end event are gone. The connection (declared
        // first) goes last.
        TPulseConnection::TLock lock(m_connection);
        m_running.store(false, std::memory_order_release);
        DropRecordLocked();
        m_connection.SetStateHandler(nullptr);
        if (m_endEvent != nullptr) {
            pa_threaded_mainloop_get_api(m_connection.GetLoop())->defer_free(m_endEvent);
        }
    }

    /// Connects to the server and checks the source is there.
    THoxResult Open() {
        TPulseConnection::TLock lock(m_connection);
        const THoxResult result = m_connection.ConnectLocked();
        if (result != kHoxOk) {
            return result;
        }
        if (m_endEvent == nullptr) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_connection.GetLoop());
            m_endEvent = api->defer_new(api, &StreamEnded, this);
            if (m_endEvent == nullptr) {
                return kHoxErrorNoMemory;
            }
            api->defer_enable(m_endEvent, 0);
        }
        bool found = false;
        const bool done = m_connection.CompleteLocked(pa_context_get_source_info_by_name(
            m_connection.GetContext(), m_sourceName.c_str(),
            [](pa_context*, const pa_source_info* info, int, void* userdata) {
                if (info != nullptr) {
                    *static_cast<bool*>(userdata) = true;
                }
            },
            &found));
        if (!done) {
            return PulseResult(PA_ERR_TIMEOUT);
        }
        return found ? kHoxOk : kHoxErrorDeviceUnavailable;
    }

    THoxResult Start() override {
        TPulseConnection::TLock lock(m_connection);
        if (m_running.load(std::memory_order_acquire)) {
            return kHoxOk;
        }
        // After a loss the connection may be gone: it is made anew.
        THoxResult result = m_connection.ConnectLocked();
        if (result != kHoxOk) {
            return result;
        }
        // No record stream exists: nothing delivers, so the counters can be reset plainly.
        m_frames.store(0, std::memory_order_release);
        m_stagedBytes = 0;
        m_lost = false;
        m_recovering = false;
        m_recoveriesInRow = 0;
        result = ConnectRecordLocked();
        if (result != kHoxOk) {
            DropRecordLocked();
            return result;
        }
        const bool started = m_connection.WaitLocked(
            [this] {
                const pa_stream_state_t state = pa_stream_get_state(m_stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            kStreamStartTimeout);
        if (!started || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            const int error = pa_context_errno(m_connection.GetContext());
            DropRecordLocked();
            return PulseResult(!started ? PA_ERR_TIMEOUT
                                        : (error != PA_OK ? error : PA_ERR_NOENTITY));
        }
        m_running.store(true, std::memory_order_release);
        return kHoxOk;
    }

    THoxResult Stop() override {
        TPulseConnection::TLock lock(m_connection);
        // Cleared first: the end of the record stream that follows is no loss.
        m_running.store(false, std::memory_order_release);
        DropRecordLocked();
        return kHoxOk;
    }

    const THoxStreamFormat& GetFormat() const override { return m_format; }

  private:
    THoxResult ConnectRecordLocked() {
        const pa_sample_spec sampleFormat{SampleFormatOf(m_format.m_containerBits),
                                          m_format.m_sampleRate,
                                          static_cast<uint8_t>(m_format.m_channels)};
        pa_channel_map map{};
        // The order of a wave format's channel mask.
        pa_channel_map_init_extend(&map, m_format.m_channels, PA_CHANNEL_MAP_WAVEEX);
        m_stream = pa_stream_new(m_connection.GetContext(), "Capture", &sampleFormat, &map);
        if (m_stream == nullptr) {
            return PulseResult(pa_context_errno(m_connection.GetContext()));
        }
        pa_stream_set_state_callback(m_stream, &StreamState, this);
        pa_stream_set_read_callback(m_stream, &StreamReadable, this);
        pa_stream_set_overflow_callback(m_stream, &StreamOverflow, this);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(-1);
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        // One block per fragment: the server sends each block as soon as it has it.
        attributes.fragsize = m_blockBytes > 0 ? m_blockBytes : static_cast<uint32_t>(-1);
        // Not moved to another source when this one goes away: that is a lost device.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, m_sourceName.c_str(), &attributes, flags) < 0) {
            return PulseResult(pa_context_errno(m_connection.GetContext()));
        }
        return kHoxOk;
    }

    void DropRecordLocked() {
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_overflow_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
    }

    // ---- event thread (loop lock held) ----------------------------------------------------

    static void StreamState(pa_stream* stream, void* userdata) {
        auto* self = static_cast<TPulseCaptureStream*>(userdata);
        pa_threaded_mainloop_signal(self->m_connection.GetLoop(), 0);
        if (stream != self->m_stream || !self->m_running.load(std::memory_order_acquire) ||
            self->m_lost) {
            return;
        }
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY && self->m_recovering) {
            self->m_recovering = false;
            self->m_recoveries.fetch_add(1, std::memory_order_relaxed);
            self->m_listener.StreamRecovered(self->m_recoveryCause);
        } else if (!PA_STREAM_IS_GOOD(state)) {
            // Handled on the next loop iteration, outside the stream's own callback, so the
            // stream can be released there.
            pa_threaded_mainloop_get_api(self->m_connection.GetLoop())
                ->defer_enable(self->m_endEvent, 1);
        }
    }

    static void StreamEnded(pa_mainloop_api* api, pa_defer_event* event, void* userdata) {
        api->defer_enable(event, 0);
        auto* self = static_cast<TPulseCaptureStream*>(userdata);
        if (!self->m_running.load(std::memory_order_acquire) || self->m_lost) {
            return;
        }
        const int error = pa_context_errno(self->m_connection.GetContext());
        // A stream that ended while being recovered, a source that is gone, a connection that
        // failed or a stream that keeps ending without delivering: the device is lost.
        if (self->m_recovering || error == PA_ERR_NOENTITY || !self->m_connection.IsReadyLocked() ||
            self->m_recoveriesInRow >= kHoxMaxRecoveriesInRow) {
            self->Lose();
            return;
        }
        self->DropRecordLocked();
        self->m_stagedBytes = 0;
        ++self->m_recoveriesInRow;
        self->m_recovering = true;
        self->m_recoveryCause = PulseResult(error);
        if (self->ConnectRecordLocked() != kHoxOk) {
            self->Lose();
        }
    }

    void ContextChanged(pa_context_state_t state) {
        if (!PA_CONTEXT_IS_GOOD(state) && m_running.load(std::memory_order_acquire) && !m_lost) {
            Lose();
        }
    }

    /// Reported once per run; the record stream is released by `Stop`.
    void Lose() {
        m_lost = true;
        m_recovering = false;
        m_listener.StreamLost();
    }

    static void StreamOverflow(pa_stream*, void* userdata) {
        static_cast<TPulseCaptureStream*>(userdata)->m_overflows.fetch_add(
            1, std::memory_order_relaxed);
    }

    static void StreamReadable(pa_stream* stream, size_t, void* userdata) {
        auto* self = static_cast<TPulseCaptureStream*>(userdata);
        // Bounded: at most the fragments readable now (each peek takes one).
        for (int fragment = 0; fragment < 4096; ++fragment) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            if (data == nullptr) {
                // A hole: input the server lost. The block being staged is incomplete.
                self->m_overflows.fetch_add(1, std::memory_order_relaxed);
                self->m_stagedBytes = 0;
            } else {
                self->Take(static_cast<const uint8_t*>(data), bytes);
            }
            pa_stream_drop(stream);
        }
    }

    /// Cuts a fragment into blocks; whole ones go to the sink from where they are.
    void Take(const uint8_t* data, size_t bytes) {
        if (m_blockBytes == 0) {
            Deliver(data, static_cast<uint32_t>(bytes - bytes % m_format.GetBlockAlign()));
            return;
        }
        if (m_stagedBytes > 0) {
            const size_t taken = std::min<size_t>(m_blockBytes - m_stagedBytes, bytes);
            std::memcpy(m_staging.data() + m_stagedBytes, data, taken);
            m_stagedBytes += static_cast<uint32_t>(taken);
            data += taken;
            bytes -= taken;
            if (m_stagedBytes < m_blockBytes) {
                return;
            }
            Deliver(m_staging.data(), m_blockBytes);
            m_stagedBytes = 0;
        }
        while (bytes >= m_blockBytes) {
            Deliver(data, m_blockBytes);
            data += m_blockBytes;
            bytes -= m_blockBytes;
        }
        if (bytes > 0) {
            std::memcpy(m_staging.data(), data, bytes);
            m_stagedBytes = static_cast<uint32_t>(bytes);
        }
    }

    void Deliver(const uint8_t* data, uint32_t length) {
        if (length == 0) {
            return;
        }
        const uint64_t first = m_frames.load(std::memory_order_relaxed);
        const uint64_t last = first + length / m_format.GetBlockAlign();
        const uint64_t rate = m_format.m_sampleRate;
        m_sink.SampleArrived(data, length, static_cast<int64_t>(first * 10000000 / rate),
                             static_cast<int64_t>(last * 10000000 / rate));
        m_frames.store(last, std::memory_order_release);
        m_recoveriesInRow = 0;
    }

    // Declared first, destroyed last (see the destructor).
    TPulseConnection m_connection;
    const std::string m_sourceName;
    const THoxStreamFormat m_format;
    /// Bytes of one block; 0 when the server chooses.
    const uint32_t m_blockBytes;
    IHoxSampleSink& m_sink;
    IHoxStreamListener& m_listener;

    pa_stream* m_stream = nullptr;
    /// Enabled when the record stream ended on its own; runs `StreamEnded` on the event thread.
    pa_defer_event* m_endEvent = nullptr;
    std::vector<uint8_t> m_staging;
    uint32_t m_stagedBytes = 0;
    bool m_lost = false;
    bool m_recovering = false;
    int m_recoveriesInRow = 0;
    THoxResult m_recoveryCause = kHoxOk;
};

// ---- service ---------------------------------------------------------------------------------

class TPulseCaptureService final : public IHoxCaptureService {
  public:
    std::vector<THoxCaptureDeviceDesc> ListInputDevices() override {
        std::vector<THoxCaptureDeviceDesc> devices;
        for (const TPulseSource& source : TPulseInventory::Take().m_sources) {
            devices.push_back(DescribeSource(source));
        }
        return devices;
    }

    /// Only sources can be part of a capture graph: the same list.
    std::vector<THoxCaptureDeviceDesc> ListAllDevices() override { return ListInputDevices(); }

    std::optional<THoxCaptureDeviceDesc> GetDefaultInputDevice() override {
        const TPulseInventory inventory = TPulseInventory::Take();
        if (const TPulseSource* source = inventory.Find(inventory.m_defaultSource)) {
            return DescribeSource(*source);
        }
        return std::nullopt;
    }

    THoxResult CheckFormat(const std::string& monikerName,
                           const THoxStreamFormat& format) override {
        const THoxResult result = CheckStreamFormat(format);
        if (result != kHoxOk) {
            return result;
        }
        const TPulseInventory inventory = TPulseInventory::Take();
        if (inventory.m_result != kHoxOk) {
            return inventory.m_result;
        }
        return inventory.Find(SourceNameOf(monikerName)) != nullptr ? kHoxOk
                                                                    : kHoxErrorDeviceUnavailable;
    }

    THoxResult OpenStream(const std::string& monikerName, const THoxStreamFormat& format,
                          IHoxSampleSink& sink, IHoxStreamListener& listener,
                          std::unique_ptr<IHoxCaptureStream>& stream) override {
        stream.reset();
        THoxResult result = CheckStreamFormat(format);
        const std::string sourceName = SourceNameOf(monikerName);
        if (result == kHoxOk && sourceName.empty()) {
            result = kHoxErrorInvalidDevice;
        }
        if (result != kHoxOk) {
            return result;
        }
        try {
            auto opened = std::make_unique<TPulseCaptureStream>(sourceName, format, sink, listener);
            result = opened->Open();
            if (result == kHoxOk) {
                stream = std::move(opened);
            }
        } catch (const std::bad_alloc&) {
            result = kHoxErrorNoMemory;
        }
        return result;
    }

    std::string GetErrorText(THoxResult code) override {
        if (code <= -kPulseResultBase) {
            return pa_strerror(-code - kPulseResultBase);
        }
        return HoxErrorText(code);
    }
};

} // namespace

std::shared_ptr<IHoxCaptureService> HoxCreatePulseCaptureService() {
    return std::make_shared<TPulseCaptureService>();
}

bool HoxPulseServerReachable() {
    return TPulseInventory::Take().m_result == kHoxOk;
}
