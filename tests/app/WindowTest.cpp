// The window with every class real, on a capture service the test controls: layout, controls,
// handlers, start and stop, and errors at the event boundaries.

#include "WindowTestSupport.h"

#include "capture/DruDSAudioIn.h"
#include "capture/HoxCaptureGraph.h"
#include "components/DruDemoGraph.h"
#include "components/DruSignalGen.h"
#include "display/ZemScope.h"
#include "display/ZemScopeChannel.h"
#include "pins/VokFormWriter.h"
#include "tests/support/CaptureTestSupport.h"
#include "waterfall/ZemWaterfall.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <thread>

// GoogleTest prints a QRect in failed expectations through this overload, as position and size,
// instead of as raw bytes.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
         << ")";
}

namespace {

using testsupport::ProcessEventsUntil;

// Every test runs with one fake "Microphone" device and a form built against the fake service, so
// capture never reaches a real device.
class WindowTest : public windowtest::TWindowFixture {
  protected:
    void SetUp() override {
        // The base SetUp installs the recording reporter first, so errors raised while Form()
        // builds the window land in m_errors.
        TWindowFixture::SetUp();
        // The device list must be in place before Form() runs, because the form is created there
        // and may query the service while it loads.
        m_service->m_devices = {TFakeCaptureService::Device("Microphone")};
        Form(); // created while the fake service is installed
    }

    QRect Bounds(const std::string& name) {
        // Bounds reads the control's published left, top, width and height, not the Qt widget's
        // geometry, which ExpectBounds checks separately.
        auto& control = Find<TZemControl>(name);
        return {control.GetLeft(), control.GetTop(), control.GetWidth(), control.GetHeight()};
    }
    /// Published bounds and widget geometry of every named control.
    void ExpectBounds(const std::vector<std::pair<std::string, QRect>>& expected) {
        // Each control is checked twice, once by its published bounds and once by its widget
        // geometry, so a layout that updates only one of them fails. The name is streamed to
        // identify the failing control.
        for (const auto& [name, bounds] : expected) {
            EXPECT_EQ(Bounds(name), bounds) << name;
            EXPECT_EQ(Find<TZemControl>(name).GetWidget()->geometry(), bounds) << name;
        }
    }
    std::vector<bool> GeneratorsEnabled() {
        std::vector<bool> enabled;
        // The three generators are read in index order, so the result compares directly with a
        // three-element vector such as {true, true, true}.
        for (int index = 0; index < 3; ++index) {
            enabled.push_back(Form().GetGenerator(index).GetEnabled());
        }
        return enabled;
    }
    /// (Start enabled, Stop enabled, capturing).
    std::tuple<bool, bool, bool> RunState() {
        // Start and Stop come from the buttons' enabled state, and "capturing" is the capture
        // component's enabled state.
        return {Form().GetStartButton().GetEnabled(), Form().GetStopButton().GetEnabled(),
                Form().GetCapture().GetEnabled()};
    }

    // m_service is declared before m_serviceScope so the scope is constructed with the service
    // already made. The base TearDown resets the form before this scope is destroyed, so the
    // window never outlives the fake service.
    std::shared_ptr<TFakeCaptureService> m_service = std::make_shared<TFakeCaptureService>();
    TServiceScope m_serviceScope{m_service};
};

/// The lines of the object `name` nested directly in the window, from `object` to its `end`.
std::string ObjectBlock(const std::string& text, const std::string& name) {
    // The two-space indent matches only objects nested directly in the window; deeper objects
    // carry more indentation. The block starts at the newline before "object".
    const size_t begin = text.find("\n  object " + name + ": ");
    // Searching from begin + 1 finds the first top-level "end" after this object; deeper "end"
    // lines are indented further and do not match. The end line itself is excluded.
    const size_t end = text.find("\n  end\n", begin + 1);
    // A lookup that fails yields a text naming the object, which then shows in the failure message
    // of the comparison.
    return begin == std::string::npos || end == std::string::npos ? "(no object " + name + ")"
                                                                  : text.substr(begin, end - begin);
}

/// The names of the components of `root` that are not controls: the processing graph.
std::vector<std::string> ProcessingComponents(const TVokComponent& root) {
    std::vector<std::string> names;
    // Only components the root owns directly are inspected; anything that is a TZemControl is
    // layout or input and is left out.
    for (int index = 0; index < root.GetComponentCount(); ++index) {
        const TVokComponent* component = root.GetComponent(index);
        if (dynamic_cast<const TZemControl*>(component) == nullptr) {
            names.push_back(component->GetName());
        }
    }
    // Sorting makes the comparison independent of the order in which the description or the code
    // created the components.
    std::sort(names.begin(), names.end());
    return names;
}

// Tools and benchmarks build the window's graph in code (components/DruDemoGraph): it must stay
// the graph the description holds, component for component, setting for setting, link for link.
TEST_F(WindowTest, CodeBuiltGraphIsTheDescriptionsGraph) {
    TVokForm built;
    built.SetName("Form1");
    // The capture is made disabled, as in the description, where the window starts capturing only
    // on its first show.
    auto* capture = new TDruDSAudioIn(&built);
    capture->SetName("DruDSAudioIn1");
    capture->SetEnabled(false);
    // Channels are added one at a time and named by index, so each scope ends with exactly the
    // listed channels under the described names.
    auto scope = [&](const char* name, std::vector<std::string> channels) {
        auto* display = new TZemScope(&built);
        display->SetName(name);
        for (size_t index = 0; index < channels.size(); ++index) {
            display->GetChannels()->Add();
            display->GetScopeChannel(static_cast<int>(index))->SetName(channels[index]);
        }
        return display;
    };
    TZemScope* scope1 = scope("ZemScope1", {"Channel0", "Channel1"});
    TZemScope* scope2 = scope("ZemScope2", {"Channel0", "Channel1", "Channel2"});
    // ZemScope3's first channel is named "Signal", unlike the others, so its block matches the
    // description's.
    TZemScope* scope3 = scope("ZemScope3", {"Signal", "Channel1", "Channel2"});
    auto* waterfall = new TZemWaterfall(&built);
    waterfall->SetName("ZemWaterfall1");
    auto input = [](TZemScope* display, int channel) -> TVokBasicPin* {
        return display->GetScopeChannel(channel)->GetInputPin();
    };
    TDruDemoDisplays displays;
    displays.m_scope1 = {input(scope1, 0), input(scope1, 1)};
    displays.m_scope2 = {input(scope2, 0), input(scope2, 1)};
    displays.m_scope3 = {input(scope3, 0), input(scope3, 1), input(scope3, 2)};
    displays.m_waterfall = waterfall->GetInputPin();
    // BuildDemoGraph creates the processing components and links the capture's output pin to the
    // given display pins.
    BuildDemoGraph(built, *capture->GetOutputPin(), displays);

    // Both roots must hold the same set of processing component names before their blocks are
    // compared one by one.
    EXPECT_EQ(ProcessingComponents(built), ProcessingComponents(Form()));
    TVokFormWriter writer;
    // Both texts are written with the same event namer, so handler references appear as the same
    // names and the blocks can match text for text.
    writer.SetEventNamer([](const TVokComponent&, const TVokPropertyInfo&,
                            const TVokEventValue& value) { return ZemHandlerName(value); });
    const std::string fromCode = writer.Write(built);
    const std::string fromDescription = writer.Write(Form());
    for (const std::string& name : ProcessingComponents(built)) {
        // The capture's block is skipped here because its settings come from the window, not from
        // BuildDemoGraph; only its sink line is compared below.
        if (name != "DruDSAudioIn1") {
            EXPECT_EQ(ObjectBlock(fromCode, name), ObjectBlock(fromDescription, name));
        }
    }
    // The capture's settings belong to the window; its links are the graph's.
    auto sinks = [](const std::string& text) {
        // Only the OutputPin.SinkPins line is kept, from its start up to the next newline, so the
        // capture's other settings do not take part.
        const std::string block = ObjectBlock(text, "DruDSAudioIn1");
        const size_t line = block.find("OutputPin.SinkPins");
        return block.substr(line, block.find('\n', line) - line);
    };
    EXPECT_EQ(sinks(fromCode), sinks(fromDescription));
}

TEST_F(WindowTest, AlignLayoutGivesTheDescribedSizesAndFollowsResizeAndSplitters) {
    QWidget* window = Form().GetWidget();
    // The client area has the described size of 760 × 664 before the window is shown.
    EXPECT_EQ(window->size(), QSize(760, 664));
    // Nested panels report bounds relative to their parent, so several controls start at (1, 1)
    // inside a one-pixel border. For example, ZemScope1 is 374 × 286 inside Panel7's 376 × 288.
    ExpectBounds({{"Panel2", {0, 0, 760, 290}},       {"Panel1", {0, 290, 760, 41}},
                  {"Splitter1", {0, 331, 760, 3}},    {"Panel3", {0, 334, 760, 330}},
                  {"Panel7", {1, 1, 376, 288}},       {"Panel6", {377, 1, 379, 288}},
                  {"Splitter3", {756, 1, 3, 288}},    {"Panel4", {1, 1, 368, 328}},
                  {"Splitter2", {369, 1, 3, 328}},    {"Panel5", {372, 1, 387, 328}},
                  {"Panel8", {1, 1, 366, 204}},       {"Panel9", {1, 205, 366, 122}},
                  {"ZemScope1", {1, 1, 374, 286}},    {"ZemScope2", {1, 1, 377, 286}},
                  {"ZemScope3", {1, 1, 364, 202}},    {"ZemWaterfall1", {1, 1, 385, 326}},
                  {"StartButton", {88, 8, 75, 25}},   {"TrackBar2", {154, 0, 37, 121}},
                  {"RadioButton3", {16, 45, 81, 17}}, {"Edit6", {60, 98, 45, 21}}});

    // The user makes the window larger: the client-aligned panels take the room.
    Form().Show();
    window->resize(900, 700);
    // The form's own width reads 908 while its widget is 900 wide; the controls below are laid out
    // within the 900-pixel client area.
    EXPECT_EQ(Form().GetWidth(), 908);
    // The window grew by 140 × 36. Panel3 grows from 330 to 366 high, and ZemScope2 widens from
    // 377 to 517. Panel9 moves down from 205 to 241, ZemScope3 grows from 202 to 238, and the
    // waterfall grows to 525 × 362.
    ExpectBounds({{"Panel3", {0, 334, 900, 366}},
                  {"Splitter3", {896, 1, 3, 288}},
                  {"ZemScope2", {1, 1, 517, 286}},
                  {"Panel9", {1, 241, 366, 122}},
                  {"ZemScope3", {1, 1, 364, 238}},
                  {"ZemWaterfall1", {1, 1, 525, 362}}});

    // Splitters resize the neighbour their edge touches, within the minimum sizes; the one at
    // the panel's right edge has none.
    auto& between = Find<TSplitter>("Splitter2");
    // Splitter2 sits right after Panel4 (x 1 to 369), and Splitter1 sits just below Panel1 (y 290
    // to 331). Splitter3 touches the right edge of its panel and has no neighbour.
    EXPECT_EQ(between.FindNeighbour(), &Find<TZemControl>("Panel4"));
    EXPECT_EQ(Find<TSplitter>("Splitter1").FindNeighbour(), &Find<TZemControl>("Panel1"));
    EXPECT_EQ(Find<TSplitter>("Splitter3").FindNeighbour(), nullptr);
    ASSERT_TRUE(between.BeginDrag(370));
    // Dragging from 370 to 420 moves the splitter by 50: Panel4 widens, so ZemScope3 goes from 364
    // to 414 and Splitter2 from x 369 to 419.
    between.DragTo(420);
    ExpectBounds({{"ZemScope3", {1, 1, 414, 238}}, {"Splitter2", {419, 1, 3, 364}}});
    // Far drags are clamped so the panel on the other side keeps its minimum width of 30, in both
    // directions.
    between.DragTo(5000);
    EXPECT_EQ(Bounds("Panel5").width(), 30);
    between.DragTo(-5000);
    EXPECT_EQ(Bounds("Panel4").width(), 30);
    between.EndDrag();
}

TEST_F(WindowTest, ControlsShowTheDescriptionAndNoHandlerRunsWhileLoading) {
    EXPECT_EQ(Form().GetWidget()->windowTitle(), "Audio Recorder Demo");
    for (const auto& [name, caption, enabled] :
         std::vector<std::tuple<std::string, QString, bool>>{{"SelectButton", "Device", true},
                                                             {"StartButton", "Start", true},
                                                             {"StopButton", "Stop", false}}) {
        auto* button = static_cast<QPushButton*>(Find<TButton>(name).GetWidget());
        EXPECT_EQ(button->text(), caption) << name;
        EXPECT_EQ(button->isEnabled(), enabled) << name;
    }
    for (const auto& [name, caption, checked] :
         std::vector<std::tuple<std::string, QString, bool>>{{"RadioButton1", "Tone", true},
                                                             {"RadioButton2", "Triangle", false},
                                                             {"RadioButton3", "Square", false}}) {
        auto* button = static_cast<QRadioButton*>(Find<TRadioButton>(name).GetWidget());
        EXPECT_EQ(button->text(), caption) << name;
        EXPECT_EQ(button->isChecked(), checked) << name;
    }
    // The edit texts come from the description, not from the sliders. Only TrackBar1's text
    // differs from ten times its position (50 against 520), which shows that no change handler ran
    // during loading.
    const int positions[] = {50, 500, 1000, 250, 2150, 125};
    const char* texts[] = {"520", "5000", "10000", "2500", "21500", "1250"};
    for (int index = 0; index < 6; ++index) {
        const std::string number = std::to_string(index + 1);
        auto* slider = static_cast<QSlider*>(Find<TTrackBar>("TrackBar" + number).GetWidget());
        EXPECT_EQ(slider->value(), positions[index]) << number;
        EXPECT_EQ(slider->orientation(), Qt::Vertical) << number;
        // Each slider is vertical and inverted, so its minimum appears at the top.
        EXPECT_TRUE(slider->invertedAppearance()) << number; // the minimum at the top
        EXPECT_EQ(static_cast<QLineEdit*>(Find<TEdit>("Edit" + number).GetWidget())->text(),
                  texts[index])
            << number;
    }
    // The first slider stands at 50 while its generator keeps 520 Hz: no handler ran.
    EXPECT_EQ(Form().GetGenerator(0).GetFrequency(), 520.0);
    // Before the first show, the generators stay disabled and the load reports no errors.
    EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(WindowTest, KeyboardFocusFollowsTheTabOrderOfEachContainer) {
    QWidget* window = Form().GetWidget();
    // Maps each control's widget to its component name, so the Qt focus chain can be read back in
    // component names.
    std::map<QWidget*, std::string> names;
    for (int index = 0; index < Form().GetComponentCount(); ++index) {
        if (auto* control = dynamic_cast<TZemControl*>(Form().GetComponent(index))) {
            names[control->GetWidget()] = control->GetName();
        }
    }
    std::vector<std::string> chain;
    // Qt's focus chain is circular, so the walk stops when it returns to the window itself.
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        // Only named controls that accept Tab focus count, which leaves out plain panels and any
        // inner Qt widgets.
        if (names.count(widget) != 0 && (widget->focusPolicy() & Qt::TabFocus) != 0) {
            chain.push_back(names[widget]);
        }
    }
    // The chain follows each container's own tab order, container by container: the top panels'
    // scopes and buttons, then the generator panel's sliders, then its edits, then the waterfall.
    const std::vector<std::string> expected = {
        "ZemScope1", "ZemScope2", "SelectButton", "StartButton",  "StopButton",
        "ZemScope3", "TrackBar1", "TrackBar2",    "RadioButton1", "TrackBar3",
        "TrackBar4", "TrackBar5", "TrackBar6",    "Edit1",        "Edit2",
        "Edit3",     "Edit4",     "Edit5",        "Edit6",        "ZemWaterfall1"};
    EXPECT_EQ(chain, expected);
}

TEST_F(WindowTest, SlidersSetTheirGeneratorThenTheEditBox) {
    struct TCase {
        const char* m_slider;
        int m_position;
        int m_generator;
        bool m_frequency;
        const char* m_edit;
    };
    // TrackBar1 and TrackBar2 name each other's handlers; the behaviour follows the slider.
    const TCase cases[] = {
        {"TrackBar1", 300, 0, true, "Edit1"}, {"TrackBar2", 1000, 0, false, "Edit2"},
        {"TrackBar3", 44, 1, true, "Edit3"},  {"TrackBar4", 10, 1, false, "Edit4"},
        {"TrackBar5", 1, 2, true, "Edit5"},   {"TrackBar6", 999, 2, false, "Edit6"}};
    for (const TCase& item : cases) {
        // The expectations right after setValue rely on the slider's handler having run inside the
        // call.
        static_cast<QSlider*>(Find<TTrackBar>(item.m_slider).GetWidget())
            ->setValue(item.m_position);
        // The handler stores ten times the position. For example, TrackBar3 at 44 gives generator
        // 1 a frequency of 440 and Edit3 the text "440".
        const int value = item.m_position * 10;
        TDruSignalGen& generator = Form().GetGenerator(item.m_generator);
        // Odd-numbered sliders set a generator's frequency and even-numbered ones its amplitude;
        // the generator index comes from each case.
        if (item.m_frequency) {
            EXPECT_EQ(generator.GetFrequency(), value) << item.m_slider;
        } else {
            EXPECT_EQ(generator.GetAmplitude(), value) << item.m_slider;
        }
        EXPECT_EQ(Find<TEdit>(item.m_edit).GetText(), std::to_string(value)) << item.m_slider;
    }
    // Generator 0's amplitude of 10000 from TrackBar2 at 1000 survives the later cases, which act
    // only on generators 1 and 2.
    EXPECT_EQ(Form().GetGenerator(0).GetAmplitude(), 10000);
    EXPECT_EQ(Find<TEdit>("Edit2").GetText(), "10000");
}

TEST_F(WindowTest, OptionButtonsSetTheWaveShapeOfAllThreeGenerators) {
    for (const auto& [name, type] : std::vector<std::pair<std::string, TDruSignalType>>{
             {"RadioButton2", atTriangle}, {"RadioButton3", atSquare}, {"RadioButton1", atTone}}) {
        // Clicking the Qt widget goes through the normal click path, so the option handler runs as
        // it would for a user.
        static_cast<QRadioButton*>(Find<TRadioButton>(name).GetWidget())->click();
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(Form().GetGenerator(index).GetSignalType(), type) << name << " " << index;
        }
        for (const char* other : {"RadioButton1", "RadioButton2", "RadioButton3"}) {
            // Comparing the std::string with the C string is true only for the button just
            // clicked, so exactly one of the three must be checked.
            EXPECT_EQ(Find<TRadioButton>(other).GetChecked(), name == other) << name;
        }
    }
}

TEST_F(WindowTest, FirstShowStartsOnceStopStartRestartsAndClosingStops) {
    EXPECT_EQ(RunState(), std::make_tuple(true, false, false));
    // The first show starts capture: Start becomes disabled, Stop enabled, and all three
    // generators are enabled.
    Form().Show();
    EXPECT_EQ(RunState(), std::make_tuple(false, true, true));
    EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{true, true, true}));

    Find<TButton>("StopButton").Click();
    EXPECT_EQ(RunState(), std::make_tuple(true, false, false));
    EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{false, false, false}));
    // Hiding and showing again must not start capture, because only the very first show does.
    Form().Hide();
    Form().Show(); // showing again does not start
    EXPECT_EQ(RunState(), std::make_tuple(true, false, false));

    // Clicking the Qt widget starts capture again the same way Stop's Click stopped it.
    static_cast<QPushButton*>(Find<TButton>("StartButton").GetWidget())->click();
    EXPECT_EQ(RunState(), std::make_tuple(false, true, true));
    EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{true, true, true}));

    // Closing the window stops capture and hides it, leaving the stopped button state.
    Form().Close();
    EXPECT_FALSE(Form().IsShowing());
    EXPECT_EQ(RunState(), std::make_tuple(true, false, false));
    EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
}

TEST_F(WindowTest, FailedStartIsReportedOnceAndLeavesTheButtons) {
    // No device at all, and a device that refuses the format.
    for (const bool devicePresent : {false, true}) {
        // Each case resets the form, so its Show is a first show that tries to start capture
        // against the service as configured below.
        m_form.reset();
        m_errors.clear();
        m_service->m_devices.clear();
        if (devicePresent) {
            m_service->m_devices = {TFakeCaptureService::Device("Microphone")};
            // A device is present but refuses the format, so starting fails at a later step than
            // when no device is listed.
            m_service->m_formatResult = kHoxErrorDeviceUnavailable;
        }
        Form().Show();
        // A failed start is reported exactly once, and the buttons stay in the stopped state.
        ASSERT_EQ(m_errors.size(), 1u) << devicePresent;
        EXPECT_EQ(RunState(), std::make_tuple(true, false, false)) << devicePresent;
        EXPECT_EQ(GeneratorsEnabled(), (std::vector<bool>{false, false, false}));
        // Start after a failure tries again and reports one more error; it neither disables Start
        // nor enables Stop.
        Find<TButton>("StartButton").Click();
        EXPECT_EQ(m_errors.size(), 2u) << devicePresent;
        EXPECT_EQ(RunState(), std::make_tuple(true, false, false)) << devicePresent;
    }
    // The device works again: Start captures without restarting the program.
    m_service->m_formatResult = kHoxOk;
    Find<TButton>("StartButton").Click();
    EXPECT_EQ(RunState(), std::make_tuple(false, true, true));
    EXPECT_EQ(m_errors.size(), 2u);
}

TEST_F(WindowTest, GraphEventsArriveThroughTheMessageWindowAndErrorsStayInside) {
    Form().Show();
    ASSERT_EQ(RunState(), std::make_tuple(false, true, true));
    // The stream ends on a service thread: the window hears it, reports it and shows the
    // stopped state, so Start captures again.
    TDSGraph& graph = *Form().GetCapture().GetGraph();
    // The event is queued from another thread and that thread is joined, so the window can only
    // hear it through its message loop.
    std::thread([&graph] { graph.GetFilterGraph()->QueueEvent(kHoxEventDeviceLost, 0, 0); }).join();
    // ProcessEventsUntil pumps Qt events until an error is recorded, for at most five seconds.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !m_errors.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("The capture device was lost"), std::string::npos) << m_errors[0];
    EXPECT_EQ(RunState(), std::make_tuple(true, false, false));

    // A handler that throws while the event is delivered is reported; the program goes on.
    graph.SetOnDeviceLost([](TVokComponent*) { throw std::runtime_error("handler failed"); });
    Find<TButton>("StartButton").Click();
    // This time the event is queued on the test's thread; it still arrives only through event
    // processing.
    graph.GetFilterGraph()->QueueEvent(kHoxEventDeviceLost, 0, 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_errors.size() == 2; }, std::chrono::seconds(5)));
    // The handler's exception message reaches the reporter as the second error, and the window
    // stays open.
    EXPECT_NE(m_errors[1].find("handler failed"), std::string::npos) << m_errors[1];
    EXPECT_TRUE(Form().IsShowing());
}

} // namespace
