/*
 * Wires the window's code to the description it is read from. While `CreateForm1` reads the
 * description, `ResolveHandler` binds each handler name to a `TForm1` method through a fixed name
 * table. `Loaded` then looks the components up by name and keeps typed pointers to them, so the
 * handlers can use them without searching. The handlers start and stop the capture, switch the
 * three generators and carry slider positions to them. `InitializeWindowProgram` and
 * `RegisterWindowClasses` must run before `CreateForm1`, because reading the description creates
 * components by their registered class names.
 */
#include "app/Unit1.h"

#include "app/Unit1Form.h"
#include "buffers/ZemInternalStore.h"
#include "buffers/ZemVokStreamPins.h"
#include "capture/CaptureClasses.h"
#include "capture/DSGraphProperty.h"
#include "capture/DruDSAudioIn.h"
#include "components/ComponentClasses.h"
#include "components/DruSignalGen.h"
#include "components/ZemClockGen.h"
#include "display/ZemDataDisplay.h"
#include "display/ZemQtMessageWindow.h"
#include "display/ZemScope.h"
#include "waterfall/ZemWaterfall.h"

#include <stdexcept>

namespace {

using THandlerMethod = void (TForm1::*)(TVokComponent&);

// Pairs a handler name, spelled as in the description, with the method it calls.
struct THandlerEntry {
    const char* m_name;
    THandlerMethod m_method;
};

// Names are compared for exact equality, so each must match the description's spelling,
// `TrackBar2Cange` included. A name missing here makes `ResolveHandler` throw, so every new
// handler needs a row. The first match wins, so a duplicate name would never be reached.
constexpr THandlerEntry kHandlers[] = {
    {"FormCreate", &TForm1::FormCreate},
    {"FormShow", &TForm1::FormShow},
    {"FormClose", &TForm1::FormClose},
    {"SelectButtonClick", &TForm1::SelectButtonClick},
    {"StartButtonClick", &TForm1::StartButtonClick},
    {"StopButtonClick", &TForm1::StopButtonClick},
    {"RadioButton1Click", &TForm1::RadioButton1Click},
    {"RadioButton2Click", &TForm1::RadioButton2Click},
    {"RadioButton3Click", &TForm1::RadioButton3Click},
    {"TrackBar2Cange", &TForm1::TrackBar2Cange},
    {"TrackBar1Change", &TForm1::TrackBar1Change},
    {"TrackBar3Change", &TForm1::TrackBar3Change},
    {"TrackBar4Change", &TForm1::TrackBar4Change},
    {"TrackBar5Change", &TForm1::TrackBar5Change},
    {"TrackBar6Change", &TForm1::TrackBar6Change},
};

/// The component `name` of `form` as a `T`; throws naming what is missing.
template <class T> T* Require(const TVokComponent& form, const char* name, const char* className) {
    // `dynamic_cast` gives null both for a missing name and for a component of another class, so
    // one message covers both cases.
    auto* component = dynamic_cast<T*>(form.FindComponent(name));
    if (component == nullptr) {
        throw std::runtime_error(std::string("the window needs a component ") + name +
                                 " of class " + className +
                                 ", which its description does not hold");
    }
    return component;
}

} // namespace

// Built once on first use. The factory lets the reader create a `TForm1` by class name; the empty
// list adds no properties to those of `TZemForm`.
const TVokClassInfo& TForm1::ClassInfo() {
    static const TVokClassInfo info("TForm1", &TZemForm::ClassInfo(),
                                    TVokClassInfo::FactoryOf<TForm1>, {});
    return info;
}

TForm1::TForm1(TVokComponent* owner) : TZemForm(owner) {
}

TVokEventValue TForm1::ResolveHandler(TVokComponent& root, const TVokPropertyInfo& property,
                                      const std::string& handlerName) {
    auto* form = dynamic_cast<TForm1*>(&root);
    if (form == nullptr) {
        throw std::invalid_argument("handler " + handlerName + " for " + property.GetName() +
                                    " needs a TForm1 window");
    }
    for (const THandlerEntry& entry : kHandlers) {
        if (handlerName == entry.m_name) {
            const THandlerMethod method = entry.m_method;
            // The handler holds a raw pointer to the form, so it can only be called while that
            // form is alive.
            return TVokEventValue{std::any(TZemNamedHandler{
                handlerName, [form, method](TVokComponent& sender) { (form->*method)(sender); }})};
        }
    }
    throw std::invalid_argument("TForm1 has no handler named " + handlerName);
}

void TForm1::Loaded() {
    // The handlers below use these pointers without null checks, so they rely on `Loaded` having
    // succeeded.
    m_capture = Require<TDruDSAudioIn>(*this, "DruDSAudioIn1", "TDruDSAudioIn");
    m_generators = {Require<TDruSignalGen>(*this, "DruSignalGen1", "TDruSignalGen"),
                    Require<TDruSignalGen>(*this, "DruSignalGen2", "TDruSignalGen"),
                    Require<TDruSignalGen>(*this, "DruSignalGen3", "TDruSignalGen")};
    m_startButton = Require<TButton>(*this, "StartButton", "TButton");
    m_stopButton = Require<TButton>(*this, "StopButton", "TButton");
    const char* editNames[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};
    for (size_t index = 0; index < m_edits.size(); ++index) {
        m_edits[index] = Require<TEdit>(*this, editNames[index], "TEdit");
    }
    // A capture that ends because its device went away would otherwise leave the window
    // showing "Stop" over frozen displays: say so and show the stopped state, so that Start
    // captures again.
    TDSGraph& graph = *m_capture->GetGraph();
    // A device-lost handler that is already set is left in place. This one calls `StopButtonClick`
    // directly rather than through `ZemFireEvent`.
    if (!graph.GetOnDeviceLost()) {
        graph.SetOnDeviceLost([this](TVokComponent*) {
            ZemReportError("The capture device was lost; press Start to capture again.");
            StopButtonClick(*this);
        });
    }
    // The base `Loaded` runs last, after every pointer is resolved; `TZemWinControl::Loaded` then
    // aligns the child controls.
    TZemForm::Loaded();
}

void TForm1::FormCreate(TVokComponent&) {
    m_firstShowPending = true;
}

void TForm1::FormShow(TVokComponent& sender) {
    if (m_firstShowPending) {
        // A failed start leaves the flag set, so showing the window again tries once more.
        StartButtonClick(sender);
        m_firstShowPending = false;
    }
}

void TForm1::FormClose(TVokComponent& sender) {
    StopButtonClick(sender);
}

void TForm1::SelectButtonClick(TVokComponent&) {
}

void TForm1::StartButtonClick(TVokComponent&) {
    // The device is checked only after `Start`. On failure, `Stop` undoes the start and the throw
    // skips the changes below, so the generators and buttons stay in their stopped state.
    m_capture->Start();
    if (!m_capture->HasCaptureDevice()) {
        // The capture runs without a device and would deliver nothing: nothing would move in
        // the window while it claims to run. Undo it and say why.
        m_capture->Stop();
        throw std::runtime_error(
            "There is no audio capture device. Connect one (or start a sound server), then "
            "press Start.");
    }
    for (TDruSignalGen* generator : m_generators) {
        generator->SetEnabled(true);
    }
    m_startButton->SetEnabled(false);
    m_stopButton->SetEnabled(true);
}

void TForm1::StopButtonClick(TVokComponent&) {
    m_capture->Stop();
    for (TDruSignalGen* generator : m_generators) {
        generator->SetEnabled(false);
    }
    m_startButton->SetEnabled(true);
    m_stopButton->SetEnabled(false);
}

// All three generators always get the same shape; the int is cast straight to `TDruSignalType`.
void TForm1::SetSignalType(int type) {
    for (TDruSignalGen* generator : m_generators) {
        generator->SetSignalType(static_cast<TDruSignalType>(type));
    }
}

void TForm1::RadioButton1Click(TVokComponent&) {
    SetSignalType(atTone);
}

void TForm1::RadioButton2Click(TVokComponent&) {
    SetSignalType(atTriangle);
}

void TForm1::RadioButton3Click(TVokComponent&) {
    SetSignalType(atSquare);
}

void TForm1::ForwardSlider(TVokComponent& sender, int generator, bool frequency, TEdit& edit) {
    auto* slider = dynamic_cast<TTrackBar*>(&sender);
    if (slider == nullptr) {
        throw std::invalid_argument(sender.GetName() + " is not a slider");
    }
    // Example: position 44 gives 440, which goes to the generator as frequency 440.0 or amplitude
    // 440 and shows as "440" in the edit box.
    const int value = slider->GetPosition() * 10;
    if (frequency) {
        // `at` throws std::out_of_range for a generator index above 2.
        m_generators.at(generator)->SetFrequency(static_cast<double>(value));
    } else {
        m_generators.at(generator)->SetAmplitude(value);
    }
    edit.SetText(std::to_string(value));
}

void TForm1::TrackBar2Cange(TVokComponent& sender) {
    ForwardSlider(sender, 0, true, *m_edits[0]);
}

void TForm1::TrackBar1Change(TVokComponent& sender) {
    ForwardSlider(sender, 0, false, *m_edits[1]);
}

void TForm1::TrackBar3Change(TVokComponent& sender) {
    ForwardSlider(sender, 1, true, *m_edits[2]);
}

void TForm1::TrackBar4Change(TVokComponent& sender) {
    ForwardSlider(sender, 1, false, *m_edits[3]);
}

void TForm1::TrackBar5Change(TVokComponent& sender) {
    ForwardSlider(sender, 2, true, *m_edits[4]);
}

void TForm1::TrackBar6Change(TVokComponent& sender) {
    ForwardSlider(sender, 2, false, *m_edits[5]);
}

void InitializeWindowProgram() {
    VokInitializeFramework();
    TZemSmartBufferManager::Instance();
    ZemInitializeBufferStreams();
    TZemClockGenList::Instance();
    RegisterWindowClasses();
    InstallQtMessageWindows();
}

void RegisterWindowClasses() {
    RegisterVokClasses();
    RegisterComponentClasses();
    RegisterCaptureClasses();
    RegisterDisplayClasses();
    RegisterWaterfallClasses();
    RegisterControlClasses();
    RegisterVokClass(TForm1::ClassInfo());
}

std::unique_ptr<TForm1> CreateForm1(std::string_view description, const std::string& fileName) {
    // No owner: the returned unique_ptr alone owns the form.
    auto form = std::make_unique<TForm1>(nullptr);
    TVokFormReader reader(fileName);
    // The resolver must be set before `ReadInto`, because handler names are bound while the
    // description is read.
    reader.SetEventResolver(&TForm1::ResolveHandler);
    reader.ReadInto(description, *form);
    // `BuildWindow` creates the widgets and raises OnCreate, which sets the first-show flag; the
    // window stays hidden until `Show`.
    form->BuildWindow();
    return form;
}

std::unique_ptr<TForm1> CreateForm1() {
    return CreateForm1(Unit1FormDescription(), "Unit1.form");
}
