#pragma once

// The program's window, "Audio Recorder Demo": built from its compiled-in description, which
// creates the controls, the displays and the processing graph and binds the event handlers
// below by name. The window's own code only starts and stops the graph and forwards the
// sliders and option buttons to the three generators.

#include "app/ZemInputControls.h"
#include "pins/VokFormReader.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class TDruDSAudioIn;
class TDruSignalGen;
class TZemScope;
class TZemWaterfall;

/// The main window. Every handler runs on the GUI thread; errors they raise are reported by
/// the event that called them (`ZemFireEvent`), after the handler stopped where it failed: a
/// Start whose capture fails changes neither the generators nor the buttons.
class TForm1 : public TZemForm {
  public:
    explicit TForm1(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    /// Binds a handler name of a description read into a `TForm1` to the method of that name;
    /// refuses (throws std::invalid_argument) any other name. A `TVokEventResolver`.
    static TVokEventValue ResolveHandler(TVokComponent& root, const TVokPropertyInfo& property,
                                         const std::string& handlerName);

    /// Finds the components the handlers use; throws std::runtime_error naming one that the
    /// description lacks or gives another class.
    void Loaded() override;

    // --- Handlers, bound by name from the description ---------------------------------------
    /// Marks the first show as pending.
    void FormCreate(TVokComponent& sender);
    /// On the first show only: Start.
    void FormShow(TVokComponent& sender);
    /// Stop.
    void FormClose(TVokComponent& sender);
    /// Nothing.
    void SelectButtonClick(TVokComponent& sender);
    /// Starts the capture (nothing when it runs already), enables the three generators in
    /// order, then disables "Start" and enables "Stop". Without a capture device it stops the
    /// capture again and throws: nothing else changes.
    void StartButtonClick(TVokComponent& sender);
    /// The mirror image of Start: stops the capture, disables the generators, enables "Start"
    /// and disables "Stop".
    void StopButtonClick(TVokComponent& sender);
    /// Wave shapes of all three generators: tone, triangle, square.
    void RadioButton1Click(TVokComponent& sender);
    void RadioButton2Click(TVokComponent& sender);
    void RadioButton3Click(TVokComponent& sender);
    /// The sliders: v = the sending slider's position × 10 goes to the generator (frequency as
    /// a floating-point number, amplitude as an integer), then into the edit box as decimal
    /// text. The names are those the description binds: `TrackBar2Cange` serves TrackBar1
    /// (first generator's frequency, Edit1) and `TrackBar1Change` TrackBar2 (its amplitude,
    /// Edit2); the others serve the slider of their number.
    void TrackBar2Cange(TVokComponent& sender);
    void TrackBar1Change(TVokComponent& sender);
    void TrackBar3Change(TVokComponent& sender);
    void TrackBar4Change(TVokComponent& sender);
    void TrackBar5Change(TVokComponent& sender);
    void TrackBar6Change(TVokComponent& sender);

    // --- What the handlers act on ------------------------------------------------------------
    TDruDSAudioIn& GetCapture() const { return *m_capture; }
    TDruSignalGen& GetGenerator(int index) const { return *m_generators.at(index); }
    TButton& GetStartButton() const { return *m_startButton; }
    TButton& GetStopButton() const { return *m_stopButton; }
    bool IsFirstShowPending() const { return m_firstShowPending; }

  private:
    void SetSignalType(int type);
    /// v = position × 10 of `sender`, for the generator's frequency or amplitude.
    void ForwardSlider(TVokComponent& sender, int generator, bool frequency, TEdit& edit);

    bool m_firstShowPending = false;
    TDruDSAudioIn* m_capture = nullptr;
    std::array<TDruSignalGen*, 3> m_generators{};
    TButton* m_startButton = nullptr;
    TButton* m_stopButton = nullptr;
    std::array<TEdit*, 6> m_edits{};
};

/// The program's start-up before its window, in this order: the pin framework, the block pool,
/// the buffer stream types, the clock registry, every class of the window's description
/// (`RegisterWindowClasses`) and the Qt message windows. Needs the QApplication. Idempotent.
void InitializeWindowProgram();

/// Registers every class the window's description uses: the pin framework's, the processing
/// and capture components, the displays, the waterfall, the controls and `TForm1`. Idempotent.
void RegisterWindowClasses();

/// Reads the compiled-in description into a new `TForm1`, builds its window and raises
/// `OnCreate`; the window is not shown yet. The classes must be registered
/// (`RegisterWindowClasses`). Throws `EVokFormError` for a description that does not read.
std::unique_ptr<TForm1> CreateForm1();
/// As above for another description of the window (tests).
std::unique_ptr<TForm1> CreateForm1(std::string_view description, const std::string& fileName);
