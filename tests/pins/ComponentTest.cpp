/*
 * Exercises the component and property-table layer: owner trees and their destruction order, name
 * rules, loading and designing state, root lookup, class-info property tables, published
 * sub-objects and the class registry. The small test classes each cover one concern. TLogged
 * appends its name to g_destroyed from its destructor, and the ComponentTest fixture points that
 * log at a per-test vector. TTestGen publishes one property of every kind, and TTestGenChild
 * extends and re-declares its table. Most tests build an owner tree with `new`, let the owner free
 * it, and then compare the logged order or the values read back through the tables.
 */
#include "pins/VokComponent.h"
#include "tests/support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ErrorOf;

// ---------------------------------------------------------------- small test classes

std::vector<std::string>* g_destroyed = nullptr;

/// Records its name in g_destroyed when destroyed.
class TLogged : public TVokComponent {
  public:
    // The base constructor has already attached the object to its owner when SetName runs, so the
    // sibling-name check applies to it.
    TLogged(TVokComponent* owner, const std::string& name) : TVokComponent(owner) { SetName(name); }
    // Logs before the base destructor frees the children, which is why an owner's name comes
    // before its children's names in g_destroyed.
    ~TLogged() override {
        // g_destroyed is null whenever no ComponentTest fixture is active, so logging is skipped
        // then.
        if (g_destroyed != nullptr) {
            g_destroyed->push_back(GetName());
        }
    }
};

class TLoadCounting : public TVokComponent {
  public:
    using TVokComponent::TVokComponent;
    // Counts the call before forwarding, because the base Loaded is what clears the loading flag
    // that the state test checks.
    void Loaded() override {
        ++m_loadedCalls;
        TVokComponent::Loaded();
    }
    int m_loadedCalls = 0;
};

/// A published sub-object that is not a component, like a pin or a format object.
class TTestPin : public TVokPersistent, public IVokPublished {
  public:
    // The table is a function-local static, built once. It has no parent table and no factory, and
    // its only entry, Inner, is an object property read straight from m_inner.
    static const TVokClassInfo& ClassInfo() {
        static const TVokClassInfo info("TTestPin", nullptr, nullptr,
                                        {TVokProp::Object("Inner", &TTestPin::m_inner)});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
    // Not owned. The published-objects test points it at a stack object to show a sub-object's own
    // entries.
    TTestPin* m_inner = nullptr;
};

// The value names in TTestGen's table are listed in the same order as these enumerators.
enum TTestShape : uint8_t { tsTone, tsTriangle, tsSquare };
enum TTestColour : uint8_t { tcRed, tcGreen, tcBlue };
using TTestColours = TVokSet<TTestColour>;
using TTestEvent = std::function<int(int)>;

/// One property of every kind, through getters/setters and data members.
class TTestGen : public TVokComponent {
  public:
    // The owner may be null, as in the table tests that build a standalone TTestGen.
    explicit TTestGen(TVokComponent* owner) : TVokComponent(owner) {}

    // Defined out of line below because the table is long.
    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    int32_t GetAmplitude() const { return m_amplitude; }
    // Clamps to 0..32767, so writing -5 through the table reads back 0.
    void SetAmplitude(int32_t value) { m_amplitude = std::clamp(value, 0, 32767); }
    TTestShape GetShape() const { return m_shape; }
    void SetShape(TTestShape value) { m_shape = value; }
    TTestPin* GetOutputPin() const { return m_outputPin.get(); }
    // Always returns null, so PublishedObjectsOf leaves Spare out of its list.
    TTestPin* GetSpare() const { return nullptr; }
    TTestPin* GetChannels() const { return m_channels.get(); }

    // A 16-bit field: -32768 round-trips, while writing 40000 fails with a range error that names
    // the value.
    int16_t m_small = 0;
    float m_phase = 0.0F;
    double m_frequency = 500.0;
    bool m_enabled = true;
    std::string m_caption = "Gen";
    // Must equal the table default {tcRed, tcBlue}, or a fresh object would not count as holding
    // its defaults.
    TTestColours m_colours{tcRed, tcBlue};
    // Set bits follow the order of the value names, so {"mA", "mC"} stores 1 + 4 = 5.
    uint32_t m_mask = 0;
    TTestEvent m_onResult;
    // Owned sub-objects exposed only through getters, so their object entries have no setter and
    // OutputPin reports itself read-only.
    std::unique_ptr<TTestPin> m_outputPin = std::make_unique<TTestPin>();
    std::unique_ptr<TTestPin> m_channels = std::make_unique<TTestPin>();

  private:
    // Private, so the table reaches it only through GetAmplitude and SetAmplitude, and every write
    // through the table is clamped.
    int32_t m_amplitude = 20000;
    TTestShape m_shape = tsTone;
};

const TVokClassInfo& TTestGen::ClassInfo() {
    using T = TTestGen;
    // The parent table contributes Name ahead of these entries, and FactoryOf lets the registry
    // create a TTestGen. Every default given here matches the member initializer, which the
    // defaults test relies on.
    static const TVokClassInfo info(
        "TTestGen", &TVokComponent::ClassInfo(), TVokClassInfo::FactoryOf<T>,
        {
            TVokProp::Integer("Amplitude", &T::GetAmplitude, &T::SetAmplitude, 20000),
            TVokProp::Integer("Small", &T::m_small, &T::m_small, 0),
            TVokProp::Float("Phase", &T::m_phase, &T::m_phase, 0.0),
            TVokProp::Float("Frequency", &T::m_frequency, &T::m_frequency, 500.0),
            TVokProp::Bool("Enabled", &T::m_enabled, &T::m_enabled, true),
            TVokProp::String("Caption", &T::m_caption, &T::m_caption, "Gen"),
            TVokProp::Enum("Shape", {"tsTone", "tsTriangle", "tsSquare"}, &T::GetShape,
                           &T::SetShape, tsTone),
            TVokProp::Set("Colours", {"tcRed", "tcGreen", "tcBlue"}, &T::m_colours, &T::m_colours,
                          TTestColours{tcRed, tcBlue}),
            TVokProp::Set("Mask", {"mA", "mB", "mC"}, &T::m_mask, &T::m_mask, 0U),
            TVokProp::Object("OutputPin", &T::GetOutputPin),
            TVokProp::Object("Spare", &T::GetSpare),
            TVokProp::Collection("Channels", &T::GetChannels),
            TVokProp::Event("OnResult", &T::m_onResult, &T::m_onResult),
        });
    return info;
}

/// Adds a property and re-declares an inherited one with another default.
class TTestGenChild : public TTestGen {
  public:
    using TTestGen::TTestGen;
    // The factory is null, so creating this class through the registry fails with its name. The
    // third entry re-declares Amplitude with default 100, and the listing test expects it to stay
    // in the inherited position.
    static const TVokClassInfo& ClassInfo() {
        using T = TTestGenChild;
        static const TVokClassInfo info(
            "TTestGenChild", &TTestGen::ClassInfo(), nullptr,
            {TVokProp::Integer("Extra", &T::m_extra, &T::m_extra, 7),
             TVokProp::Object("Link", &T::m_link, &T::m_link),
             TVokProp::Integer("Amplitude", &T::GetAmplitude, &T::SetAmplitude, 100)});
        return info;
    }
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }
    // The initializer matches the table default of 7.
    int m_extra = 7;
    // A writable object property. Writes are checked against the object's class: a TTestPin is
    // accepted, a TVokForm is refused, and null clears it.
    TTestPin* m_link = nullptr;
};

class ComponentTest : public ::testing::Test {
  protected:
    // Points the destruction log at this test's vector, and TearDown clears it again, so TLogged
    // objects used outside a fixture never write through a stale pointer.
    void SetUp() override { g_destroyed = &m_destroyed; }
    void TearDown() override { g_destroyed = nullptr; }
    std::vector<std::string> m_destroyed;
};

// ---------------------------------------------------------------- ownership

TEST_F(ComponentTest, OwnerDestroysChildrenNewestFirstAndDepthFirst) {
    // The root is heap-allocated so that deleting it triggers the whole cascade. Each `new` child
    // attaches itself to its owner, which then frees it.
    auto* root = new TLogged(nullptr, "Root");
    new TLogged(root, "A");
    auto* b = new TLogged(root, "B");
    new TLogged(b, "B1");
    new TLogged(b, "B2");
    new TLogged(root, "C");
    // Counts only direct children (A, B, C). B1 and B2 belong to B.
    ASSERT_EQ(root->GetComponentCount(), 3);
    EXPECT_EQ(b->GetOwner(), root);
    // Root logs itself first, then frees its newest child first: C, then B, which logs and then
    // frees B2 and B1, and last A.
    delete root;
    // The derived destructor runs before the base destroys the children.
    EXPECT_EQ(m_destroyed, (std::vector<std::string>{"Root", "C", "B", "B2", "B1", "A"}));
}

TEST_F(ComponentTest, ChildDestroyedFirstLeavesItsOwner) {
    // A stack root, so anything still attached is freed when the root goes out of scope.
    TVokComponent root(nullptr);
    new TLogged(&root, "A");
    auto* b = new TLogged(&root, "B");
    new TLogged(&root, "C");
    // Deleting a child directly detaches it from its owner, so C moves from index 2 to index 1.
    delete b;
    ASSERT_EQ(root.GetComponentCount(), 2);
    EXPECT_EQ(root.GetComponent(0)->GetName(), "A");
    EXPECT_EQ(root.GetComponent(1)->GetName(), "C");
    EXPECT_EQ(root.FindComponent("B"), nullptr);
    // Frees C and then A, newest first, and leaves the root itself usable with no children.
    root.DestroyComponents();
    EXPECT_EQ(root.GetComponentCount(), 0);
    EXPECT_EQ(m_destroyed, (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(ComponentTest, GetComponentRejectsBadIndices) {
    TVokComponent root(nullptr);
    new TVokComponent(&root);
    EXPECT_NE(root.GetComponent(0), nullptr);
    EXPECT_EQ(ErrorOf([&] { root.GetComponent(1); }), "Index out of range = 1");
    // A negative index throws std::out_of_range as well.
    EXPECT_THROW(root.GetComponent(-1), std::out_of_range);
}

// ---------------------------------------------------------------- names

class ComponentNameTest : public ::testing::TestWithParam<std::pair<std::string, bool>> {};

TEST_P(ComponentNameTest, OnlyIdentifiersOrEmptyAreAccepted) {
    const auto& [name, valid] = GetParam();
    TVokComponent component(nullptr);
    // Sets a known name first, so the test can show that a rejected SetName keeps the previous
    // name.
    component.SetName("Old");
    if (valid) {
        component.SetName(name);
        EXPECT_EQ(component.GetName(), name);
    } else {
        // A rejected name must appear in double quotes in the message.
        const std::string message = ErrorOf([&] { component.SetName(name); });
        EXPECT_NE(message.find("\"" + name + "\""), std::string::npos) << message;
        EXPECT_EQ(component.GetName(), "Old");
    }
}

// Accepted: the empty name and identifiers of letters, digits and underscores that do not start
// with a digit. Rejected: a leading digit, a space, a dot, a hyphen and a non-ASCII letter.
INSTANTIATE_TEST_SUITE_P(Names, ComponentNameTest,
                         ::testing::Values(std::pair{"", true}, std::pair{"Form1", true},
                                           std::pair{"_x9", true}, std::pair{"a", true},
                                           std::pair{"DruSpectrum1", true},
                                           std::pair{"1Gen", false}, std::pair{"Gen 1", false},
                                           std::pair{"Gen.1", false}, std::pair{"Gen-1", false},
                                           std::pair{" ", false}, std::pair{"Ä", false}));

TEST_F(ComponentTest, SiblingsMayNotShareANonEmptyName) {
    TVokComponent root(nullptr);
    TVokComponent other(nullptr);
    auto* first = new TVokComponent(&root);
    auto* second = new TVokComponent(&root);
    auto* elsewhere = new TVokComponent(&other);
    EXPECT_NO_THROW(first->SetName(""));
    EXPECT_NO_THROW(second->SetName("")); // empty names may repeat
    first->SetName("Gen1");
    // A clash with a sibling throws, and the failed write leaves second with its empty name.
    EXPECT_EQ(ErrorOf([&] { second->SetName("Gen1"); }), "A component named Gen1 already exists");
    EXPECT_EQ(second->GetName(), "");
    EXPECT_NO_THROW(first->SetName("Gen1"));     // renaming to its own name
    EXPECT_NO_THROW(elsewhere->SetName("Gen1")); // another owner
    EXPECT_NO_THROW(second->SetName("gen1"));    // names are case-sensitive
    // The name is free again once its holder is renamed.
    first->SetName("Gen2");
    EXPECT_NO_THROW(second->SetName("Gen1"));
    EXPECT_EQ(root.FindComponent("Gen1"), second);
    EXPECT_EQ(root.FindComponent("Gen2"), first);
    // An empty name finds no component.
    EXPECT_EQ(root.FindComponent(""), nullptr);
    EXPECT_EQ(root.FindComponent("Gen3"), nullptr);
}

TEST_F(ComponentTest, NameIsAPublishedStringProperty) {
    TVokComponent root(nullptr);
    auto* child = new TVokComponent(&root);
    new TVokComponent(&root);
    // Naming the second child Taken sets up the sibling clash for the table write at the end of
    // the test.
    root.GetComponent(1)->SetName("Taken");
    TVokPersistent* asPersistent = child;
    // ClassInfoOf resolves the dynamic class through a base pointer and returns the component's
    // own table.
    const TVokClassInfo* info = ClassInfoOf(asPersistent);
    ASSERT_NE(info, nullptr);
    // A fresh child is unnamed, which is Name's default.
    EXPECT_TRUE(info->GetProperty("Name").IsDefault(asPersistent));
    info->SetValue(asPersistent, "Name", std::string("Scope1"));
    EXPECT_EQ(child->GetName(), "Scope1");
    // The setter's own checks apply when writing through the table.
    EXPECT_THROW(info->SetValue(asPersistent, "Name", std::string("Taken")), std::invalid_argument);
}

// ---------------------------------------------------------------- state and roots

TEST_F(ComponentTest, LoadedClearsLoadingAndDesigningReachesChildren) {
    TLoadCounting component(nullptr);
    auto* child = new TVokComponent(&component);
    // A new component starts with an empty state set.
    EXPECT_TRUE(component.GetComponentState().IsEmpty());
    component.BeginLoading();
    EXPECT_TRUE(component.IsLoading());
    component.Loaded();
    EXPECT_FALSE(component.IsLoading());
    // The counter proves the override ran exactly once, and IsLoading shows the base call cleared
    // the flag.
    EXPECT_EQ(component.m_loadedCalls, 1);

    // Designing is pushed down to existing children, both when turned on and when turned off.
    component.SetDesigning(true);
    EXPECT_TRUE(component.IsDesigning());
    EXPECT_TRUE(child->IsDesigning());
    component.SetDesigning(false);
    EXPECT_FALSE(child->IsDesigning());
}

TEST_F(ComponentTest, ChildrenSeeTheirOwnerDestroying) {
    // Copies IsDestroying of its owner into a caller-owned bool from its destructor, so the result
    // outlives the probe.
    class TProbe : public TVokComponent {
      public:
        TProbe(TVokComponent* owner, bool& ownerDestroying)
            : TVokComponent(owner), m_ownerDestroying(ownerDestroying) {}
        // The owner is still alive here, because it is the owner's own destruction that frees this
        // child.
        ~TProbe() override { m_ownerDestroying = GetOwner()->IsDestroying(); }

      private:
        bool& m_ownerDestroying;
    };
    bool ownerDestroying = false;
    {
        TVokComponent root(nullptr);
        new TProbe(&root, ownerDestroying);
    }
    EXPECT_TRUE(ownerDestroying);
}

// GetRoot walks up the owners and stops at the first TVokForm, counting the component itself; with
// no form it reaches the topmost owner.
TEST_F(ComponentTest, RootIsTopmostOwnerOrTheNearestForm) {
    TVokComponent application(nullptr);
    auto* form = new TVokForm(&application);
    auto* gen = new TVokComponent(form);
    auto* nested = new TVokComponent(gen);
    EXPECT_EQ(nested->GetRoot(), form);
    EXPECT_EQ(gen->GetRoot(), form);
    EXPECT_EQ(form->GetRoot(), form);
    EXPECT_EQ(application.GetRoot(), &application);
    auto* plain = new TVokComponent(&application);
    // plain is not a form, so the walk from its child passes through plain and reaches
    // application.
    EXPECT_EQ((new TVokComponent(plain))->GetRoot(), &application);
}

// ---------------------------------------------------------------- property tables

TEST(PropertyTableTest, InheritedPropertiesComeFirstInDeclarationOrder) {
    std::vector<std::string> names;
    // Parents' entries come first, then each class's own entries in declaration order.
    for (const TVokPropertyInfo* property : TTestGenChild::ClassInfo().GetProperties()) {
        names.push_back(property->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Amplitude", "Small", "Phase", "Frequency",
                                               "Enabled", "Caption", "Shape", "Colours", "Mask",
                                               "OutputPin", "Spare", "Channels", "OnResult",
                                               "Extra", "Link"}));
    // The re-declared Amplitude keeps its place but carries the new default.
    const TVokPropertyInfo& amplitude = TTestGenChild::ClassInfo().GetProperty("Amplitude");
    // The re-declared entry reports the re-declaring class as its class name.
    EXPECT_EQ(amplitude.GetClassName(), "TTestGenChild");
    EXPECT_EQ(amplitude.GetDefault(), TVokValue(int64_t{100}));
    EXPECT_EQ(TTestGen::ClassInfo().GetProperty("Amplitude").GetDefault(),
              TVokValue(int64_t{20000}));
    // Name is declared by TVokComponent and inherited unchanged.
    EXPECT_EQ(TTestGen::ClassInfo().GetProperty("Name").GetClassName(), "TVokComponent");
    EXPECT_EQ(TTestGen::ClassInfo().FindProperty("Extra"), nullptr);
    EXPECT_TRUE(TTestGenChild::ClassInfo().InheritsFrom(TVokComponent::ClassInfo()));
    EXPECT_FALSE(TTestGen::ClassInfo().InheritsFrom(TTestGenChild::ClassInfo()));
}

TEST(PropertyTableTest, KindsValueNamesAndDefaults) {
    const TVokClassInfo& info = TTestGen::ClassInfo();
    // One property for each kind.
    const std::vector<std::pair<std::string, TVokPropertyKind>> kinds = {
        {"Amplitude", pkInteger}, {"Phase", pkFloat},         {"Enabled", pkBool},
        {"Caption", pkString},    {"Shape", pkEnum},          {"Colours", pkSet},
        {"OutputPin", pkObject},  {"Channels", pkCollection}, {"OnResult", pkEvent}};
    for (const auto& [name, kind] : kinds) {
        EXPECT_EQ(info.GetProperty(name).GetKind(), kind) << name;
    }
    EXPECT_EQ(info.GetProperty("Shape").GetValueNames(),
              (std::vector<std::string>{"tsTone", "tsTriangle", "tsSquare"}));
    EXPECT_EQ(info.GetProperty("Colours").GetDefault(),
              TVokValue(TVokSetValue{{"tcRed", "tcBlue"}}));
    // Object properties carry no default, so the default loop below skips them.
    EXPECT_FALSE(info.GetProperty("OutputPin").GetDefault().has_value());
    EXPECT_TRUE(info.GetProperty("OutputPin").IsReadOnly());

    // A fresh object holds every default; a changed value no longer does.
    TTestGen gen(nullptr);
    for (const TVokPropertyInfo* property : info.GetProperties()) {
        // Only properties with a default can be compared with the fresh object's values.
        if (property->GetDefault().has_value()) {
            EXPECT_TRUE(property->IsDefault(&gen)) << property->GetName();
        }
    }
    gen.m_frequency = 440.0;
    EXPECT_FALSE(info.GetProperty("Frequency").IsDefault(&gen));
}

// The value read back may differ from the value written: the setter clamps, integers widen to
// floats, and set members are reordered.
struct TRoundTrip {
    std::string m_property;
    TVokValue m_written;
    TVokValue m_readBack;
};

class PropertyRoundTripTest : public ::testing::TestWithParam<TRoundTrip> {};

// Goes through a TVokPersistent pointer, to show that ClassInfoOf picks the table of the dynamic
// class.
TEST_P(PropertyRoundTripTest, SetThenGetThroughTheBasePointer) {
    const TRoundTrip& trip = GetParam();
    TTestGen gen(nullptr);
    TVokPersistent* object = &gen;
    const TVokClassInfo* info = ClassInfoOf(object);
    ASSERT_EQ(info, &TTestGen::ClassInfo());
    info->SetValue(object, trip.m_property, trip.m_written);
    EXPECT_EQ(info->GetValue(object, trip.m_property), trip.m_readBack);
}

// An int64 written to Frequency reads back as 440.0, so the float kind accepts integers. The empty
// set and the empty event also round-trip.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, PropertyRoundTripTest,
    ::testing::Values(TRoundTrip{"Amplitude", int64_t{1234}, int64_t{1234}},
                      TRoundTrip{"Amplitude", int64_t{-5}, int64_t{0}}, // the setter clamps
                      TRoundTrip{"Small", int64_t{-32768}, int64_t{-32768}},
                      TRoundTrip{"Phase", 0.25, 0.25}, TRoundTrip{"Frequency", int64_t{440}, 440.0},
                      TRoundTrip{"Frequency", 1e-300, 1e-300}, TRoundTrip{"Enabled", false, false},
                      TRoundTrip{"Caption", std::string("It's"), std::string("It's")},
                      TRoundTrip{"Shape", TVokEnumValue{"tsSquare"}, TVokEnumValue{"tsSquare"}},
                      TRoundTrip{
                          "Colours", TVokSetValue{{"tcBlue", "tcGreen"}},
                          TVokSetValue{{"tcGreen", "tcBlue"}}}, // members come back in enum order
                      TRoundTrip{"Colours", TVokSetValue{}, TVokSetValue{}},
                      TRoundTrip{"Mask", TVokSetValue{{"mC"}}, TVokSetValue{{"mC"}}},
                      TRoundTrip{"OnResult", TVokEventValue{}, TVokEventValue{}}));

TEST(PropertyTableTest, TypedValuesReachTheObject) {
    TTestGen gen(nullptr);
    const TVokClassInfo& info = TTestGen::ClassInfo();
    info.SetValue(&gen, "Shape", TVokEnumValue{"tsTriangle"});
    EXPECT_EQ(gen.GetShape(), tsTriangle);
    info.SetValue(&gen, "Colours", TVokSetValue{{"tcGreen"}});
    EXPECT_EQ(gen.m_colours, TTestColours{tcGreen});
    info.SetValue(&gen, "Mask", TVokSetValue{{"mA", "mC"}});
    // mA and mC are the first and third value names, so the stored bits are 1 + 4 = 5.
    EXPECT_EQ(gen.m_mask, 5U);
    info.SetValue(&gen, "OnResult", TVokEventValue{TTestEvent([](int x) { return x * 3; })});
    ASSERT_TRUE(gen.m_onResult);
    EXPECT_EQ(gen.m_onResult(7), 21);
    const TVokValue handler = info.GetValue(&gen, "OnResult");
    // GetValue wraps the handler in a TVokEventValue whose m_handler holds the TTestEvent in a
    // std::any.
    EXPECT_EQ(std::any_cast<TTestEvent>(std::get<TVokEventValue>(handler).m_handler)(2), 6);
    // An object property reads back as the sub-object's pointer.
    EXPECT_EQ(info.GetValue(&gen, "OutputPin"), TVokValue(gen.m_outputPin.get()));
}

// Each case checks that the std::invalid_argument message contains fragments naming the class, the
// property and the problem: an unknown property, a wrong value type, an unknown enum or set name,
// an out-of-range value, a read-only write, a wrong handler type, an object of the wrong class and
// a null object.
TEST(PropertyTableTest, ErrorsNameClassPropertyAndProblem) {
    TTestGen gen(nullptr);
    TVokForm form;
    const TVokClassInfo& info = TTestGen::ClassInfo();
    struct TCase {
        std::function<void()> m_action;
        std::vector<std::string> m_expected; // fragments of the message
    };
    const std::vector<TCase> cases = {
        {[&] { info.SetValue(&gen, "Volume", int64_t{1}); }, {"TTestGen", "'Volume'"}},
        {[&] { info.GetValue(&gen, "Volume"); }, {"TTestGen", "'Volume'"}},
        {[&] { info.SetValue(&gen, "Amplitude", std::string("1")); },
         {"TTestGen.Amplitude", "an integer", "a string"}},
        {[&] { info.SetValue(&gen, "Enabled", int64_t{1}); }, {"TTestGen.Enabled", "a bool"}},
        {[&] { info.SetValue(&gen, "Shape", std::string("tsTone")); }, {"Shape", "an enum"}},
        {[&] { info.SetValue(&gen, "Shape", TVokEnumValue{"tsSine"}); }, {"Shape", "'tsSine'"}},
        {[&] { info.SetValue(&gen, "Colours", TVokSetValue{{"tcPink"}}); }, {"'tcPink'"}},
        {[&] { info.SetValue(&gen, "Small", int64_t{40000}); }, {"Small", "40000", "range"}},
        {[&] { info.SetValue(&gen, "OutputPin", static_cast<TVokPersistent*>(nullptr)); },
         {"OutputPin", "read-only"}},
        {[&] { info.SetValue(&gen, "OnResult", TVokEventValue{std::any(1)}); }, {"OnResult"}},
        {[&] { info.GetValue(&form, "Amplitude"); },
         {"TTestGen.Amplitude", "TVokForm", "declaring class"}},
        {[&] { info.GetValue(nullptr, "Amplitude"); }, {"TTestGen.Amplitude"}},
    };
    // A case that throws nothing leaves "(no error)" as its message, so its fragment checks fail.
    // Exception types other than std::invalid_argument escape and fail the test.
    for (size_t index = 0; index < cases.size(); ++index) {
        std::string message = "(no error)";
        try {
            cases[index].m_action();
        } catch (const std::invalid_argument& error) {
            message = error.what();
        }
        for (const std::string& fragment : cases[index].m_expected) {
            EXPECT_NE(message.find(fragment), std::string::npos)
                << "case " << index << ": " << message;
        }
    }
    // Failed writes leave the object unchanged.
    EXPECT_EQ(gen.GetAmplitude(), 20000);
    EXPECT_EQ(gen.m_small, 0);
    EXPECT_EQ(gen.GetShape(), tsTone);
    EXPECT_EQ(gen.m_colours, (TTestColours{tcRed, tcBlue}));
}

TEST(PropertyTableTest, WritableObjectPropertyChecksTheObjectClass) {
    TTestGenChild gen(nullptr);
    TTestPin pin;
    TVokForm form;
    const TVokPropertyInfo& link = gen.GetClassInfo().GetProperty("Link");
    // A TTestPin is accepted for Link.
    link.Set(&gen, &pin);
    EXPECT_EQ(gen.m_link, &pin);
    const std::string message = ErrorOf([&] { link.Set(&gen, &form); });
    EXPECT_NE(message.find("TTestGenChild.Link"), std::string::npos) << message;
    EXPECT_NE(message.find("TVokForm"), std::string::npos) << message;
    // The refused TVokForm leaves the earlier link in place.
    EXPECT_EQ(gen.m_link, &pin);
    // Null is accepted and clears the link.
    link.Set(&gen, static_cast<TVokPersistent*>(nullptr));
    EXPECT_EQ(gen.m_link, nullptr);
}

TEST(PropertyTableTest, DuplicateOwnPropertyIsRefused) {
    using T = TTestGen;
    // Two own entries with the same name make the table constructor throw.
    EXPECT_THROW(TVokClassInfo("TBad", nullptr, nullptr,
                               {TVokProp::Bool("Enabled", &T::m_enabled, &T::m_enabled, true),
                                TVokProp::Bool("Enabled", &T::m_enabled, nullptr, true)}),
                 std::invalid_argument);
}

// ---------------------------------------------------------------- object-valued entries

TEST(PropertyTableTest, PublishedObjectsAreListedInOrderWithoutNulls) {
    TTestGen gen(nullptr);
    const std::vector<TVokPublishedObject> objects = PublishedObjectsOf(&gen);
    // Lists non-null object and collection entries in table order.
    ASSERT_EQ(objects.size(), 2U); // "Spare" is null
    EXPECT_EQ(objects[0].m_name, "OutputPin");
    EXPECT_EQ(objects[0].m_object, gen.m_outputPin.get());
    EXPECT_EQ(objects[1].m_name, "Channels");
    EXPECT_EQ(objects[1].m_object, gen.m_channels.get());

    // A sub-object publishes its own entries, which a name search descends into.
    TTestPin inner;
    gen.m_channels->m_inner = &inner;
    const std::vector<TVokPublishedObject> nested = PublishedObjectsOf(objects[1].m_object);
    ASSERT_EQ(nested.size(), 1U);
    EXPECT_EQ(nested[0].m_name, "Inner");
    EXPECT_EQ(nested[0].m_object, &inner);

    // A persistent class with no class info has no table, so it publishes nothing. The same holds
    // for a null pointer.
    struct TUnpublished : TVokPersistent {};
    TUnpublished unpublished;
    EXPECT_EQ(ClassInfoOf(&unpublished), nullptr);
    EXPECT_EQ(ClassInfoOf(nullptr), nullptr);
    EXPECT_TRUE(PublishedObjectsOf(&unpublished).empty());
}

// ---------------------------------------------------------------- registry

TEST(ClassRegistryTest, FindsRegisteredClassesAndCreatesThroughTheFactory) {
    // Registering the same table again still succeeds.
    EXPECT_TRUE(RegisterVokClass(TTestGen::ClassInfo()));
    EXPECT_TRUE(RegisterVokClass(TTestGen::ClassInfo())); // again: harmless
    RegisterVokClass(TTestGenChild::ClassInfo());
    EXPECT_EQ(FindVokClass("TTestGen"), &TTestGen::ClassInfo());
    EXPECT_EQ(FindVokClass("TNoSuchClass"), nullptr);

    TVokForm form;
    // Create builds the class through its factory and attaches the result as the form's first
    // child.
    TVokComponent* created = FindVokClass("TTestGen")->Create(&form);
    ASSERT_NE(dynamic_cast<TTestGen*>(created), nullptr);
    EXPECT_EQ(created->GetOwner(), &form);
    EXPECT_EQ(form.GetComponent(0), created);
    EXPECT_EQ(&created->GetClassInfo(), &TTestGen::ClassInfo());

    // TTestGenChild has no factory, so Create fails with an error that names the class.
    const std::string abstract = ErrorOf([&] { FindVokClass("TTestGenChild")->Create(&form); });
    EXPECT_NE(abstract.find("TTestGenChild"), std::string::npos) << abstract;

    // A different table using a registered name is refused, and the original registration stays.
    static const TVokClassInfo impostor("TTestGen", nullptr, nullptr, {});
    EXPECT_THROW(RegisterVokClass(impostor), std::invalid_argument);
    EXPECT_EQ(FindVokClass("TTestGen"), &TTestGen::ClassInfo());
}

} // namespace
