// audio-probe: lists the capture devices, or captures a few seconds from one of them and prints,
// per channel, the strongest frequency and the level.
//
//   audio-probe [--service pulse|portaudio] --list
//   audio-probe [--service pulse|portaudio] [--device NAME] [--seconds S] [--rate R]
//               [--channels C]
//
// Capture runs through the capture component into the spectrum analyser (order 12, so 4096-point
// windows), exactly as the program does. Errors go to standard error with exit status 1; so do
// warnings (the stream was restarted, blocks were dropped, delivery failed), which leave the
// exit status 0. The sound libraries' own diagnostics are discarded unless AUDIO_DEBUG=1 is set.

#include "buffers/DruAudioBuffer.h"
#include "buffers/ZemVokOperations.h"
#include "buffers/ZemVokStreamPins.h"
#include "capture/DSCaptureDevice.h"
#include "capture/DruDSAudioIn.h"
#include "capture/HoxPaCaptureService.h"
#include "capture/HoxPulseCaptureService.h"
#include "components/DruSpectrum.h"
#include "platform/VokMessageWindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int32_t kSpectrumOrder = 12;

/// Where this program's own messages go: the original standard error, kept apart from the
/// descriptor the sound libraries write their diagnostics to.
FILE* g_errors = stderr;

/// A failure to report: the message goes to standard error and the exit status is 1. Thrown,
/// so that every component is taken down in order before the program ends.
struct TProbeFailure {
    std::string m_message;
};

// main catches this, prints "audio-probe: " and the message to g_errors and returns 1.
[[noreturn]] void Fail(const std::string& message) {
    throw TProbeFailure{message};
}

void Usage(FILE* out) {
    std::fprintf(out, "usage: audio-probe [--service S] --list\n"
                      "       audio-probe [--service S] [--device NAME] [--seconds S] [--rate R] "
                      "[--channels C]\n"
                      "  --service S   pulse or portaudio (default: pulse when a PulseAudio "
                      "server answers)\n"
                      "  --list        print the capture devices (name and moniker name; * marks "
                      "the default)\n"
                      "  --device NAME capture from the device listed as NAME (default: the "
                      "system's default)\n"
                      "  --seconds S   capture S seconds (default 3)\n"
                      "  --rate R      sample rate in Hz (default 44100)\n"
                      "  --channels C  channels (default 2)\n");
}

/// Sends the sound libraries' diagnostics (written straight to descriptor 2 by some of them)
/// to /dev/null, keeping this program's own messages on the original standard error.
void QuietLibraryDiagnostics() {
    // With library debugging enabled nothing is redirected and g_errors stays stderr.
    if (HoxAudioDebugEnabled()) {
        return;
    }
    // A duplicate of descriptor 2 keeps the original standard error reachable once descriptor 2
    // points at /dev/null.
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    // On either failure all output stays on descriptor 2 as before.
    if (saved < 0 || null < 0) {
        return;
    }
    if (FILE* errors = fdopen(saved, "w")) {
        // Unbuffered like stderr, so each message is written as soon as it is printed.
        setvbuf(errors, nullptr, _IONBF, 0);
        g_errors = errors;
        // Descriptor 2 is redirected only once g_errors has the duplicate; when fdopen fails
        // descriptor 2 stays unchanged.
        dup2(null, STDERR_FILENO);
    }
    // dup2 gave descriptor 2 its own reference to /dev/null, so this descriptor is no longer
    // needed.
    close(null);
}

struct TOptions {
    bool m_list = false;
    std::optional<std::string> m_service;
    std::optional<std::string> m_device;
    double m_seconds = 3.0;
    uint32_t m_rate = 44100;
    uint32_t m_channels = 2;
};

// Rejects empty text, trailing characters, inf, nan and values outside [low, high]: "44100Hz"
// stops at "H" and fails, while "1e3" passes as 1000.
double ParseNumber(const char* option, const char* text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
        char range[64];
        std::snprintf(range, sizeof range, " expects a number from %g to %g", low, high);
        Fail(std::string(option) + range + ", not '" + text + "'");
    }
    return value;
}

// Arguments are read in order, a repeated option overwriting the earlier value; --list together
// with capture options still only lists, because main checks m_list first.
TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        // Takes the next argument as the value and advances index past it, so the loop never reads
        // a value as an option.
        const auto value = [&]() -> const char* {
            if (index + 1 >= argc) {
                Fail(option + " needs a value");
            }
            return argv[++index];
        };
        if (option == "--list") {
            options.m_list = true;
        } else if (option == "--service") {
            options.m_service = value();
            if (*options.m_service != "pulse" && *options.m_service != "portaudio") {
                Fail("--service expects pulse or portaudio, not '" + *options.m_service + "'");
            }
        } else if (option == "--device") {
            options.m_device = value();
        } else if (option == "--seconds") {
            options.m_seconds = ParseNumber("--seconds", value(), 0.1, 3600.0);
        } else if (option == "--rate") {
            // Parsed as doubles and truncated: --rate 44100.9 gives 44100, --channels 2.5 gives 2.
            options.m_rate = static_cast<uint32_t>(ParseNumber("--rate", value(), 1000, 384000));
        } else if (option == "--channels") {
            options.m_channels = static_cast<uint32_t>(ParseNumber("--channels", value(), 1, 32));
        } else if (option == "--help" || option == "-h") {
            // Help goes to stdout with status 0, whereas an unknown option prints the usage to
            // g_errors and fails.
            Usage(stdout);
            std::exit(0);
        } else {
            Usage(g_errors);
            Fail("unknown option '" + option + "'");
        }
    }
    return options;
}

/// Receives the captured audio and the spectra; sums each channel's squares and magnitudes.
/// Its handlers run on the capture component's delivery thread.
class TProbeSink : public TVokComponent {
  public:
    // One audio sink pin and one spectrum sink pin per channel, each linked to m_lock; m_squares
    // starts at zero per channel, while each m_magnitudes entry starts empty and grows with the
    // spectra that arrive.
    explicit TProbeSink(uint32_t channels)
        : TVokComponent(nullptr), m_squares(channels, 0.0), m_magnitudes(channels) {
        m_audio = MakePin<TDruVokAudioSinkPin>(this, TZemPinHandler::Of<&TProbeSink::Audio>(this));
        TVokObject::LinkObjects(&m_lock, m_audio.get());
        for (uint32_t channel = 0; channel < channels; ++channel) {
            m_spectra.push_back(
                MakePin<TZemVokRealSinkPin>(this, TZemPinHandler::Of<&TProbeSink::Spectrum>(this)));
            TVokObject::LinkObjects(&m_lock, m_spectra.back().get());
        }
    }
    // Destroys the pins while m_mutex and the sums still exist; by member order the pins would
    // otherwise be destroyed after them.
    ~TProbeSink() override {
        m_spectra.clear();
        m_audio.reset();
    }

    TDruVokAudioSinkPin* GetAudioPin() const { return m_audio.get(); }
    TZemVokRealSinkPin* GetSpectrumPin(uint32_t channel) const { return m_spectra[channel].get(); }

    uint64_t GetFrames() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }
    uint32_t GetContainerBits() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_containerBits;
    }
    /// RMS of `channel` relative to full scale, in dB (−inf for silence).
    double GetLevel(uint32_t channel) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Before any frames or format arrived the level is −inf, which printf shows as "-inf".
        if (m_frames == 0 || m_containerBits == 0) {
            return -INFINITY;
        }
        // Full scale is 2^(bits − 1), 32768 for 16-bit containers: an RMS of 3277 gives
        // 20·log10(0.1) = −20 dB, an RMS of 32768 gives 0 dB.
        const double fullScale = std::ldexp(1.0, static_cast<int>(m_containerBits) - 1);
        const double rms = std::sqrt(m_squares[channel] / static_cast<double>(m_frames));
        return 20.0 * std::log10(rms / fullScale);
    }
    /// The strongest bin of the summed spectra of `channel` (0 when none arrived).
    uint32_t GetPeakBin(uint32_t channel) const {
        std::lock_guard<std::mutex> guard(m_mutex);
        const std::vector<double>& sums = m_magnitudes[channel];
        uint32_t peak = 0;
        // Ties keep the lower bin; with no spectra the sums are empty and bin 0 is answered.
        for (uint32_t bin = 1; bin < sums.size(); ++bin) {
            if (sums[bin] > sums[peak]) {
                peak = bin;
            }
        }
        return peak;
    }

  private:
    TVokNotifyResults Audio(TVokBasicPin*, const TVokGuid&, TVokNotifyFlags,
                            TVokNotifyOperation* operation) {
        // Any operation that is not a supplied audio buffer returns with no effect.
        auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation);
        auto* audio =
            supplied != nullptr ? dynamic_cast<TDruAudioBuffer*>(supplied->GetBuffer()) : nullptr;
        if (audio == nullptr) {
            return {};
        }
        const uint32_t frames = audio->GetSize();
        // Only as many channels as the sink was built for are summed; further channels in the
        // buffer are skipped.
        const uint32_t channels =
            std::min<uint32_t>(audio->GetChannels(), static_cast<uint32_t>(m_squares.size()));
        std::lock_guard<std::mutex> guard(m_mutex);
        m_containerBits = audio->GetContainerBits();
        for (uint32_t channel = 0; channel < channels; ++channel) {
            double sum = 0.0;
            for (uint32_t frame = 0; frame < frames; ++frame) {
                double sample = audio->GetSample(frame, channel);
                // 8-bit samples are taken off 127; 24-bit values of 2^23 = 8388608 or more are
                // read as negatives by taking 2^24 away, so 16777215 becomes −1.
                if (m_containerBits == 8) {
                    sample -= 127.0;
                } else if (m_containerBits == 24 && sample >= 8388608.0) {
                    sample -= 16777216.0;
                }
                sum += sample * sample;
            }
            m_squares[channel] += sum;
        }
        // Frames are counted once per buffer, not per channel, so each channel's mean square
        // divides by the same count.
        m_frames += frames;
        return {};
    }

    TVokNotifyResults Spectrum(TVokBasicPin* pin, const TVokGuid&, TVokNotifyFlags,
                               TVokNotifyOperation* operation) {
        auto* supplied = OperationAs<TVokSuppliedBufferOperation>(operation);
        auto* spectrum =
            supplied != nullptr ? dynamic_cast<TZemRealBuffer*>(supplied->GetBuffer()) : nullptr;
        if (spectrum == nullptr) {
            return {};
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        // The delivering pin is matched against each channel's pin to find which sums to add to;
        // an unmatched pin adds nothing.
        for (size_t channel = 0; channel < m_spectra.size(); ++channel) {
            if (m_spectra[channel].get() != pin) {
                continue;
            }
            std::vector<double>& sums = m_magnitudes[channel];
            const uint32_t bins = spectrum->GetSize();
            // The sums only grow: a shorter spectrum adds to the first bins and a longer one
            // extends the sums with zeros before adding.
            sums.resize(std::max<size_t>(sums.size(), bins), 0.0);
            const double* values = spectrum->GetReadPointer();
            for (uint32_t bin = 0; bin < bins; ++bin) {
                sums[bin] += values[bin];
            }
        }
        return {};
    }

    TVokObject m_lock;
    TVokPinPtr<TDruVokAudioSinkPin> m_audio;
    std::vector<TVokPinPtr<TZemVokRealSinkPin>> m_spectra;
    /// Guards the sums below (written on the delivery thread, read on the main thread).
    mutable std::mutex m_mutex;
    uint64_t m_frames = 0;
    uint32_t m_containerBits = 0;
    std::vector<double> m_squares;
    std::vector<std::vector<double>> m_magnitudes;
};

int ListDevices() {
    THoxDSCapDeviceList list;
    list.Fill(kDSAudioInputDeviceCategory);
    // An empty list fails before the default device is asked for.
    if (list.GetCount() == 0) {
        Fail("no capture device found");
    }
    const std::optional<THoxCaptureDeviceDesc> defaultDevice =
        HoxGetCaptureService()->GetDefaultInputDevice();
    for (const THoxDSCapDeviceInfo& device : list.GetItems()) {
        const bool isDefault =
            defaultDevice.has_value() && defaultDevice->m_monikerName == device.m_monikerName;
        // One line per device: "*" for the device whose moniker name matches the service's
        // default, otherwise a space, then the name, a tab and the moniker name.
        std::printf("%s %s\t%s\n", isDefault ? "*" : " ", device.m_name.c_str(),
                    device.m_monikerName.c_str());
    }
    return 0;
}

/// Prints to standard error what went wrong without ending the capture: the capture's counters
/// and the data errors of every component in the chain.
void ReportWarnings(const TDruDSAudioIn& audioIn, std::initializer_list<const TVokComponent*> chain,
                    uint64_t restarts, uint64_t overflows) {
    if (restarts > 0) {
        std::fprintf(g_errors,
                     "audio-probe: warning: the capture stream ended by itself and was restarted "
                     "%llu time(s)\n",
                     static_cast<unsigned long long>(restarts));
    }
    if (overflows > 0) {
        std::fprintf(g_errors,
                     "audio-probe: warning: the device lost input %llu time(s) before it was "
                     "read\n",
                     static_cast<unsigned long long>(overflows));
    }
    if (const uint64_t overruns = audioIn.GetOverrunCount(); overruns > 0) {
        std::fprintf(g_errors,
                     "audio-probe: warning: %llu captured block(s) dropped: the capture queue "
                     "was full (overruns)\n",
                     static_cast<unsigned long long>(overruns));
    }
    // After the capture counters, each component's data errors are printed one line each.
    for (const TVokComponent* component : chain) {
        for (const std::string& line : DescribeDataErrors(*component)) {
            std::fprintf(g_errors, "audio-probe: warning: %s\n", line.c_str());
        }
    }
}

// Configures the format, checks the device, wires the capture output to both the sink and the
// analyser and each analyser output to the sink's spectrum pin of the same channel, runs the
// message loop for the requested time, stops, reports warnings and prints one line per channel.
int Capture(const TOptions& options) {
    auto audioIn = std::make_unique<TDruDSAudioIn>(nullptr);
    TDruAudioFormat* format = audioIn->GetAudioFormat();
    format->SetSampleRate(options.m_rate);
    format->SetChannels(options.m_channels);
    // The lowest C bits set, so 2 channels give 0b11; 18 or more channels use kDruSpeakerBits,
    // which also keeps the shift below 32.
    format->SetChannelMask(DruMaskToSpeakers(
        options.m_channels >= 18 ? kDruSpeakerBits : (1u << options.m_channels) - 1));

    TDSAudioCaptureDevice* device = audioIn->GetAudioCaptureDevice();
    if (options.m_device.has_value()) {
        device->SetDeviceName(*options.m_device);
        // A name that matches no device is taken as not found when the device name reads "None"
        // afterwards.
        if (device->GetDeviceName() == "None") {
            Fail("no capture device named '" + *options.m_device + "' (see audio-probe --list)");
        }
    } else if (!HoxGetCaptureService()->GetDefaultInputDevice().has_value()) {
        Fail("no capture device found: there is no default capture device (is a sound server "
             "running? see audio-probe --list)");
    }

    TDruSpectrum spectrum(nullptr);
    spectrum.SetOrder(kSpectrumOrder);
    spectrum.SetChannelCount(static_cast<int32_t>(options.m_channels));
    TProbeSink sink(options.m_channels);
    audioIn->GetOutputPin()->Connect(sink.GetAudioPin());
    audioIn->GetOutputPin()->Connect(spectrum.GetInputPin());
    for (uint32_t channel = 0; channel < options.m_channels; ++channel) {
        spectrum.GetOutputPin(static_cast<int32_t>(channel))->Connect(sink.GetSpectrumPin(channel));
    }
    bool lost = false;
    // A lost device ends the wait early; every warning from the graph counts as one restart in the
    // report.
    audioIn->GetGraph()->SetOnDeviceLost([&lost](TVokComponent*) { lost = true; });
    uint64_t restarts = 0;
    audioIn->GetGraph()->SetOnWarning(
        [&restarts](TVokComponent*, const std::string&, int32_t) { ++restarts; });

    try {
        audioIn->Start();
    } catch (const std::exception& error) {
        // A start that throws becomes a TProbeFailure, so main reports it like every other
        // failure.
        Fail(std::string("cannot capture: ") + error.what());
    }
    // A start that returned without enabling the capture fails as well.
    if (!audioIn->GetEnabled()) {
        Fail("cannot capture: the capture did not start");
    }
    const auto duration = std::chrono::duration_cast<TClock::duration>(
        std::chrono::duration<double>(options.m_seconds));
    const TClock::time_point started = TClock::now();
    // The first block may take a moment (the sound server starts its source): the time counts
    // from the first captured frame, within a bound.
    TClock::time_point end = started + duration + std::chrono::seconds(10);
    bool counting = false;
    while (TClock::now() < end && !lost) {
        // Processes pending messages, waiting up to 20 ms, between checks of the deadline, the
        // lost flag and the frame count.
        TVokHeadlessMessageLoop::WaitAndProcessMessages(std::chrono::milliseconds(20));
        if (!counting && sink.GetFrames() > 0) {
            counting = true;
            end = TClock::now() + duration;
        }
    }
    // The overflow count is taken while the capture still runs, before Stop.
    const uint64_t overflows = audioIn->GetOverflowCount();
    try {
        audioIn->Stop();
    } catch (const std::exception& error) {
        Fail(std::string("cannot stop the capture: ") + error.what());
    }
    // Warnings are printed before a lost device or missing audio fails, so they appear on failure
    // too.
    ReportWarnings(*audioIn, {audioIn.get(), &spectrum, &sink}, restarts, overflows);
    if (lost) {
        Fail("the capture device was lost");
    }
    if (sink.GetFrames() == 0) {
        // The 10 seconds are the bound the loop above allows before the first frame.
        Fail("no audio arrived from the capture device within 10 seconds");
    }
    // The bin width is rate / 2^order: at 48000 Hz it is 48000 / 4096 ≈ 11.72 Hz, so a peak in bin
    // 37 prints 433.6 Hz.
    const double binWidth = static_cast<double>(options.m_rate) / (1u << kSpectrumOrder);
    for (uint32_t channel = 0; channel < options.m_channels; ++channel) {
        std::printf("channel %u: peak %.1f Hz, level %.1f dBFS\n", channel,
                    sink.GetPeakBin(channel) * binWidth, sink.GetLevel(channel));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Redirected first, so library output during option parsing and service creation is already
    // discarded and usage errors go to g_errors.
    QuietLibraryDiagnostics();
    std::string failure;
    try {
        const TOptions options = ParseOptions(argc, argv);
        if (options.m_service.has_value()) {
            // Without --service the capture service already in place is used.
            HoxSetCaptureService(*options.m_service == "pulse" ? HoxCreatePulseCaptureService()
                                                               : HoxCreatePaCaptureService());
        }
        // Success returns from here; every failure falls through to the message and exit status 1.
        return options.m_list ? ListDevices() : Capture(options);
    } catch (const TProbeFailure& error) {
        failure = error.m_message;
    } catch (const std::exception& error) {
        // Other exceptions are reported the same way, with their what() text.
        failure = error.what();
    }
    std::fprintf(g_errors, "audio-probe: %s\n", failure.c_str());
    return 1;
}
