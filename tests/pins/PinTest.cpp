/*
 * Unit tests of the pin framework cover several areas: how sources and sinks link and agree on
 * link and upstream types, how a dispatch walks a source's sinks and sets its flags, and what
 * happens when handlers relink, destroy, recurse or throw mid-dispatch. Further tests check how
 * serve-later weights and link dependencies reorder sinks, and how functional dependencies merge
 * lock groups and build lock chains. TTestSource and TTestSink append every handler call to the
 * fixture's TLog, and most assertions read that log back through CallsTo and DataReceivers.
 * PinChainTest adds four pins for A → B → C setups. Cross-thread checks run work through
 * std::async and judge it with the Finishes and Blocks helpers.
 */
#include "pins/VokComponent.h"
#include "pins/VokPin.h"
#include "pins/VokStateDispatcher.h"
#include "tests/support/PinFixtures.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testsupport;

// Two test-only type identifiers and short names for the library's real and clock types; the tests
// only compare identifiers for equality.
constexpr TVokGuid kGeneric = TVokGuid::Parse("{3F2A9C1E-7B45-4D8A-9E16-C05B2D7F8A31}");
constexpr TVokGuid kAudio = TVokGuid::Parse("{8D41B7E2-0C9F-4A63-B258-71E4F9A06C5D}");
constexpr TVokGuid kReal = kVokRealType;
constexpr TVokGuid kClock = kVokClockType;

using TTypes = std::vector<TVokGuid>;

// A linear search. The test pins' QueryType uses it, so a test pin accepts exactly the types in
// its implemented list.
bool Has(const TTypes& types, const TVokGuid& typeId) {
    return std::find(types.begin(), types.end(), typeId) != types.end();
}

// One handler call: which pin's handler ran, for which receiver, with what.
struct TCall {
    // For downstream calls the handler pin is the source and the receiver is a sink; for upstream
    // calls the handler pin is the sink and the receiver is its source.
    TVokBasicPin* m_handlerPin = nullptr;
    TVokBasicPin* m_receiver = nullptr;
    TVokGuid m_type;
    TVokNotifyFlags m_flags;
    // Taken from GetId so that a test can match a logged call to the operation it dispatched.
    uint32_t m_operationId = 0;
};
using TLog = std::vector<TCall>;

// The expected flag sets are: data to any sink but the last, data to the last sink, and a link
// notification, which the tests expect to carry nfLastReceiver as well.
const TVokNotifyFlags kNone{};
const TVokNotifyFlags kLast{nfLastReceiver};
const TVokNotifyFlags kLinkFlags{nfLinkChanged, nfLastReceiver};

// A source with a given type list (every type handled by a recording handler that passes the
// operation to the receiver's Receive) and a given set of implemented receiving interfaces.
class TTestSource : public TVokSourcePin {
  public:
    // Every type in types is registered with Send, while implemented feeds only QueryType; the
    // link-type cases vary the two lists separately.
    TTestSource(TVokComponent* owner, const TTypes& types, TTypes implemented, TLog* log)
        : TVokSourcePin(owner), m_implemented(std::move(implemented)), m_log(log) {
        for (const TVokGuid& type : types) {
            AddStreamType(type, TVokLinkHandler::Of<&TTestSource::Send>(this));
        }
    }
    bool QueryType(const TVokGuid& typeId) const override { return Has(m_implemented, typeId); }
    // Counted so that tests can check that an unlink runs the hook of the pin on the other end
    // exactly once.
    void LinkRemoved() override { ++m_linkRemoved; }

    int m_linkRemoved = 0;

  private:
    TVokNotifyResults Send(TVokBasicPin* receiver, const TVokGuid& typeId, TVokNotifyFlags flags,
                           TVokNotifyOperation* operation) {
        // Logging before forwarding keeps the log in dispatch order even when Receive re-enters
        // the framework.
        m_log->push_back({this, receiver, typeId, flags, operation->GetId()});
        return receiver->Receive(typeId, operation, flags);
    }

    TTypes m_implemented;
    TLog* m_log;
};

// A sink with a given own type list (handlers record upstream calls and answer
// m_upstreamResult) and given implemented interfaces; Receive runs an optional hook.
class TTestSink : public TVokSinkPin {
  public:
    using THook = std::function<TVokNotifyResults(TVokNotifyFlags, TVokNotifyOperation*)>;

    // Each own type gets the Upstream handler, which answers upstream Notify calls from this sink.
    // A sink with an empty own list needs no upstream type, as the clock case shows.
    TTestSink(TVokComponent* owner, const TTypes& types, TTypes implemented, TLog* log)
        : TVokSinkPin(owner), m_implemented(std::move(implemented)), m_log(log) {
        for (const TVokGuid& type : types) {
            AddStreamType(type, TVokLinkHandler::Of<&TTestSink::Upstream>(this));
        }
    }
    bool QueryType(const TVokGuid& typeId) const override { return Has(m_implemented, typeId); }
    void LinkRemoved() override { ++m_linkRemoved; }
    TVokNotifyResults Receive(const TVokGuid& /*typeId*/, TVokNotifyOperation* operation,
                              TVokNotifyFlags flags) override {
        ++m_received;
        if (!m_hook) {
            return {};
        }
        const THook hook = m_hook; // the hook may destroy this pin
        // The hook's result goes back to the source, which is how a test answers nrServeLater.
        return hook(flags, operation);
    }

    THook m_hook;
    // Returned as is to whoever called Notify on this sink; the upstream test sets it to
    // nrServeLater and expects the same value back.
    TVokNotifyResults m_upstreamResult;
    int m_received = 0;
    int m_linkRemoved = 0;

  private:
    TVokNotifyResults Upstream(TVokBasicPin* receiver, const TVokGuid& typeId,
                               TVokNotifyFlags flags, TVokNotifyOperation* operation) {
        // Answers without calling the receiver, so an upstream call produces exactly one log
        // entry.
        m_log->push_back({this, receiver, typeId, flags, operation->GetId()});
        return m_upstreamResult;
    }

    TTypes m_implemented;
    TLog* m_log;
};

using TSourcePtr = TVokPinPtr<TTestSource>;
using TSinkPtr = TVokPinPtr<TTestSink>;

class PinTest : public TLeakCheckedTest<kLivePins, kLiveOperations, kLiveDispatchers> {
  protected:
    void SetUp() override {
        // The names make up the owner path that error messages quote, which the null-dependency
        // test looks for. The live counts are recorded after the form and component exist, so
        // those two are part of the baseline.
        m_form.SetName("Form1");
        m_comp = new TVokComponent(&m_form);
        m_comp->SetName("Comp1");
        RecordLiveCounts();
    }

    // By default the source offers kGeneric then kReal and implements both, and the sink supports
    // only kReal, so a default link is typed kReal.
    TSourcePtr Source(const TTypes& types = {kGeneric, kReal},
                      const TTypes& implemented = {kGeneric, kReal}) {
        return MakePin<TTestSource>(m_comp, types, implemented, &m_log);
    }
    TSinkPtr Sink(const TTypes& types = {kReal}, const TTypes& implemented = {kReal}) {
        return MakePin<TTestSink>(m_comp, types, implemented, &m_log);
    }

    // The calls that reached `receiver`, link notifications or data.
    std::vector<TCall> CallsTo(const TVokBasicPin* receiver, bool linkNotifications) const {
        std::vector<TCall> calls;
        for (const TCall& call : m_log) {
            if (call.m_receiver == receiver &&
                call.m_flags.Contains(nfLinkChanged) == linkNotifications) {
                calls.push_back(call);
            }
        }
        return calls;
    }
    // The receivers of data calls in log order.
    std::vector<TVokBasicPin*> DataReceivers() const {
        std::vector<TVokBasicPin*> receivers;
        for (const TCall& call : m_log) {
            if (!call.m_flags.Contains(nfLinkChanged)) {
                receivers.push_back(call.m_receiver);
            }
        }
        return receivers;
    }
    // Dispatches a fresh operation from `source`; answers its identifier.
    uint32_t Send(TVokBasicPin& source) {
        TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
        // The result must be empty even when a sink answered nrServeLater: the serve-later tests
        // use this helper, so the source absorbs that answer into its weights instead of passing
        // it on.
        EXPECT_TRUE(source.Notify(operation.Get()).IsEmpty());
        return operation->GetId();
    }
    static std::vector<TVokSinkPin*> Order(const TVokSourcePin& source) {
        // A snapshot of the current sink order, which serve-later weights and dependencies can
        // change between dispatches.
        std::vector<TVokSinkPin*> order;
        for (int i = 0; i < source.GetSinkCount(); ++i) {
            order.push_back(source.GetSink(i));
        }
        return order;
    }

    TVokForm m_form;
    TVokComponent* m_comp = nullptr;
    TLog m_log;
};

// ---------------------------------------------------------------- link typing

struct TLinkCase {
    const char* m_name;
    TTypes m_sourceTypes;
    TTypes m_sourceImplements;
    TTypes m_sinkTypes;
    TTypes m_sinkImplements;
    // m_upstreamTypeFree is applied to the sink before connecting. m_linkType is what the source
    // reports for the link and m_upstreamType is what the sink reports, with kVokNullType when
    // there is none.
    bool m_upstreamTypeFree;
    bool m_linked;
    TVokGuid m_linkType;
    TVokGuid m_upstreamType;
};

TLinkCase Case(const char* name, const TTypes& sourceTypes, const TTypes& sourceImplements,
               const TTypes& sinkTypes, const TTypes& sinkImplements, bool upstreamTypeFree,
               bool linked, TVokGuid linkType, TVokGuid upstreamType) {
    return {name,   sourceTypes, sourceImplements, sinkTypes, sinkImplements, upstreamTypeFree,
            linked, linkType,    upstreamType};
}

class PinLinkTypeTest : public PinTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(PinLinkTypeTest, LinkAndUpstreamTypesFromEitherEnd) {
    const TLinkCase& c = GetParam();
    // Each case runs twice with fresh pins and a cleared log, connecting from either end, and both
    // ends must give the same outcome.
    for (const bool fromSource : {false, true}) {
        SCOPED_TRACE(fromSource ? "connected from the source" : "connected from the sink");
        m_log.clear();
        TSourcePtr source = Source(c.m_sourceTypes, c.m_sourceImplements);
        TSinkPtr sink = Sink(c.m_sinkTypes, c.m_sinkImplements);
        sink->SetUpstreamTypeFree(c.m_upstreamTypeFree);
        const bool linked = fromSource ? source->Connect(sink.get()) : sink->Connect(source.get());
        ASSERT_EQ(linked, c.m_linked);
        // A refused link must leave no trace: neither end is connected, CanConnectTo agrees in
        // both directions, and no handler ran.
        if (!c.m_linked) {
            EXPECT_FALSE(source->CanConnectTo(sink.get()));
            EXPECT_FALSE(sink->CanConnectTo(source.get()));
            EXPECT_EQ(sink->GetSourcePin(), nullptr);
            EXPECT_EQ(source->GetSinkCount(), 0);
            EXPECT_FALSE(sink->IsConnected());
            EXPECT_TRUE(m_log.empty());
            continue;
        }
        EXPECT_EQ(sink->GetSourcePin(), source.get());
        ASSERT_EQ(source->GetSinkCount(), 1);
        EXPECT_EQ(source->GetSink(0), sink.get());
        EXPECT_TRUE(source->IsConnectedTo(sink.get()));
        EXPECT_TRUE(sink->IsConnectedTo(source.get()));
        EXPECT_EQ(source->GetLinkType(sink.get()), c.m_linkType);
        EXPECT_EQ(sink->GetLinkType(source.get()), c.m_upstreamType);
        EXPECT_EQ(sink->GetUpstreamType(), c.m_upstreamType);
        // One link notification, of the link type, through the source's handler.
        const std::vector<TCall> notes = CallsTo(sink.get(), true);
        ASSERT_EQ(notes.size(), 1U);
        EXPECT_EQ(notes[0].m_handlerPin, source.get());
        EXPECT_EQ(notes[0].m_type, c.m_linkType);
        EXPECT_EQ(notes[0].m_flags, kLinkFlags);
        // Data travels with the link type.
        const uint32_t id = Send(*source);
        const std::vector<TCall> data = CallsTo(sink.get(), false);
        ASSERT_EQ(data.size(), 1U);
        EXPECT_EQ(data[0].m_type, c.m_linkType);
        EXPECT_EQ(data[0].m_operationId, id);
    }
}

// For example, in UpstreamFallsBackToImplementedType the sink supports only kReal, so the link is
// kReal; the source implements only kGeneric, so the sink's upstream type falls back to kGeneric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinLinkTypeTest,
    ::testing::Values(
        // The last type of the source's list that the sink supports wins over an earlier one.
        Case("RealSinkGetsReal", {kGeneric, kReal}, {kGeneric, kReal}, {kReal}, {kReal}, false,
             true, kReal, kReal),
        Case("GenericSinkGetsGeneric", {kGeneric, kReal}, {kGeneric, kReal}, {kGeneric}, {kGeneric},
             false, true, kGeneric, kGeneric),
        Case("BothSupportedTakesTheLast", {kGeneric, kReal}, {kGeneric, kReal}, {kGeneric, kReal},
             {kGeneric, kReal}, false, true, kReal, kReal),
        // A clock sink has an empty own list and needs no upstream type.
        Case("ClockSinkOfAudioSource", {kClock, kGeneric, kAudio}, {}, {}, {kClock}, false, true,
             kClock, kVokNullType),
        // Upstream: the link type only when the source implements it, else the nearest to the
        // end of the source's list that it implements.
        Case("UpstreamFallsBackToImplementedType", {kGeneric, kReal}, {kGeneric}, {kGeneric, kReal},
             {kReal}, false, true, kReal, kGeneric),
        Case("NoCommonTypeIsRefused", {kGeneric}, {kGeneric}, {kReal}, {kReal}, false, false,
             kVokNullType, kVokNullType),
        Case("SinkWithTypesNeedsAnUpstreamType", {kGeneric, kReal}, {}, {kReal}, {kReal}, false,
             false, kVokNullType, kVokNullType),
        Case("UpstreamTypeFreeSinkIsAccepted", {kGeneric, kReal}, {}, {kReal}, {kReal}, true, true,
             kReal, kVokNullType)),
    [](const ::testing::TestParamInfo<TLinkCase>& info) { return info.param.m_name; });

TEST_F(PinTest, RelinkUnlinksFromTheOldSourceFirst) {
    TSourcePtr oldSource = Source();
    TSourcePtr newSource = Source();
    TSinkPtr sink = Sink();
    ASSERT_TRUE(sink->Connect(oldSource.get()));
    // When the new link is announced, the old one is already gone.
    int oldSinksSeen = -1;
    int oldRemovedSeen = -1;
    sink->m_hook = [&](TVokNotifyFlags flags, TVokNotifyOperation*) {
        if (flags.Contains(nfLinkChanged)) {
            oldSinksSeen = oldSource->GetSinkCount();
            oldRemovedSeen = oldSource->m_linkRemoved;
        }
        return TVokNotifyResults{};
    };
    m_log.clear();
    ASSERT_TRUE(newSource->Connect(sink.get()));
    EXPECT_EQ(oldSinksSeen, 0);
    EXPECT_EQ(oldRemovedSeen, 1);
    EXPECT_EQ(oldSource->GetSinkCount(), 0);
    EXPECT_FALSE(oldSource->IsConnectedTo(sink.get()));
    EXPECT_EQ(sink->GetSourcePin(), newSource.get());
    EXPECT_EQ(newSource->GetSinkCount(), 1);
    EXPECT_EQ(sink->m_linkRemoved, 0);
    // The one entry is the new link's notification; the removal of the old link logs nothing.
    ASSERT_EQ(m_log.size(), 1U);

    // Connecting again with the current source changes nothing and announces nothing.
    EXPECT_TRUE(sink->Connect(newSource.get()));
    EXPECT_TRUE(newSource->Connect(sink.get()));
    EXPECT_EQ(m_log.size(), 1U);
    EXPECT_EQ(newSource->GetSinkCount(), 1);

    // Connect(nullptr) on the sink breaks the link and runs the source's hook.
    EXPECT_TRUE(sink->Connect(nullptr));
    EXPECT_EQ(sink->GetSourcePin(), nullptr);
    EXPECT_EQ(newSource->GetSinkCount(), 0);
    EXPECT_EQ(newSource->m_linkRemoved, 1);
    EXPECT_EQ(sink->GetUpstreamType(), kVokNullType);
    EXPECT_TRUE(sink->GetLockChain().empty());
    // A source given nullptr answers false, whereas the sink above treated nullptr as an unlink.
    EXPECT_FALSE(newSource->Connect(nullptr));
}

// Trace: linking generic notifies it once. Linking real notifies real and, because the types
// differ, generic again. Linking otherReal notifies otherReal and generic a third time, but not
// real, whose type matches.
TEST_F(PinTest, LinkOfAnotherTypeReannouncesDifferentlyTypedLinks) {
    TSourcePtr source = Source();
    TSinkPtr generic = Sink({kGeneric}, {kGeneric});
    TSinkPtr real = Sink();
    TSinkPtr otherReal = Sink();
    ASSERT_TRUE(source->Connect(generic.get()));
    ASSERT_TRUE(source->Connect(real.get()));
    ASSERT_TRUE(source->Connect(otherReal.get()));
    // The generic link differs from each new real link and is told again each time; the real
    // links are told once.
    const std::vector<TCall> genericNotes = CallsTo(generic.get(), true);
    ASSERT_EQ(genericNotes.size(), 3U);
    for (const TCall& note : genericNotes) {
        EXPECT_EQ(note.m_type, kGeneric);
        EXPECT_EQ(note.m_flags, kLinkFlags);
    }
    EXPECT_EQ(CallsTo(real.get(), true).size(), 1U);
    EXPECT_EQ(CallsTo(otherReal.get(), true).size(), 1U);
    EXPECT_EQ(source->GetLinkType(generic.get()), kGeneric);
    EXPECT_EQ(generic->GetUpstreamType(), kGeneric);
    EXPECT_EQ(source->GetLinkType(real.get()), kReal);
}

// Each refused pair is either two pins of the same kind or a pin with itself; none of them leaves
// a link or logs a call.
TEST_F(PinTest, LinkRefusals) {
    TSourcePtr source = Source();
    TSourcePtr otherSource = Source();
    TSinkPtr sink = Sink();
    TSinkPtr otherSink = Sink();
    EXPECT_FALSE(source->Connect(otherSource.get())); // two sources
    EXPECT_FALSE(sink->Connect(otherSink.get()));     // two sinks
    EXPECT_FALSE(source->Connect(source.get()));
    EXPECT_FALSE(sink->Connect(sink.get()));
    EXPECT_FALSE(source->IsConnected());
    EXPECT_FALSE(sink->IsConnected());
    EXPECT_TRUE(m_log.empty());
}

// ---------------------------------------------------------------- dispatch

class PinDispatchFlagsTest : public PinTest, public ::testing::WithParamInterface<int> {};

// With count sinks, the calls must follow the order the source reports, and only the last one
// carries nfLastReceiver; with a count of 1 the only sink is also the last.
TEST_P(PinDispatchFlagsTest, OnlyTheLastSinkIsTheLastReceiver) {
    const int count = GetParam();
    TSourcePtr source = Source();
    std::vector<TSinkPtr> sinks;
    for (int i = 0; i < count; ++i) {
        sinks.push_back(Sink());
        ASSERT_TRUE(source->Connect(sinks.back().get()));
    }
    m_log.clear();
    const std::vector<TVokSinkPin*> order = Order(*source);
    const uint32_t id = Send(*source);
    ASSERT_EQ(m_log.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_log[i].m_receiver, order[i]);
        EXPECT_EQ(m_log[i].m_handlerPin, source.get());
        EXPECT_EQ(m_log[i].m_type, kReal);
        EXPECT_EQ(m_log[i].m_operationId, id);
        EXPECT_EQ(m_log[i].m_flags, i + 1 == count ? kLast : kNone);
    }
}

// 9 sinks exceed the snapshot kept on the stack.
INSTANTIATE_TEST_SUITE_P(SinkCounts, PinDispatchFlagsTest, ::testing::Values(1, 2, 3, 9));

// NotifySink sets nfLastReceiver by the target's position in the sink list, not because it is the
// only call: the middle sink gets no flag and the third gets kLast. A pin that is not a sink of
// this source, or nullptr, gets nothing.
TEST_F(PinTest, SingleTargetDispatchKeepsFlagsByPosition) {
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    TSinkPtr stranger = Sink();
    for (TTestSink* sink : {k1.get(), k2.get(), k3.get()}) {
        ASSERT_TRUE(source->Connect(sink));
    }
    m_log.clear();
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    const std::vector<TVokSinkPin*> order = Order(*source);
    source->NotifySink(operation.Get(), order[1]);
    ASSERT_EQ(m_log.size(), 1U);
    EXPECT_EQ(m_log[0].m_receiver, order[1]);
    EXPECT_EQ(m_log[0].m_flags, kNone);
    source->NotifySink(operation.Get(), order[2]);
    ASSERT_EQ(m_log.size(), 2U);
    EXPECT_EQ(m_log[1].m_receiver, order[2]);
    EXPECT_EQ(m_log[1].m_flags, kLast);
    source->NotifySink(operation.Get(), stranger.get());
    source->NotifySink(operation.Get(), nullptr);
    EXPECT_EQ(m_log.size(), 2U);
}

// k1's hook unlinks k2 during the dispatch. k2 still receives this dispatch, exactly once, from
// the snapshot taken when it started, and the next dispatch leaves it out.
TEST_F(PinTest, SinkUnlinkedDuringDispatchIsServedFromTheSnapshotOnce) {
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    for (TTestSink* sink : {k1.get(), k2.get(), k3.get()}) {
        ASSERT_TRUE(source->Connect(sink));
    }
    k1->m_hook = [&](TVokNotifyFlags, TVokNotifyOperation*) {
        k2->Connect(nullptr);
        return TVokNotifyResults{};
    };
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k1.get(), k2.get(), k3.get()}));
    EXPECT_EQ(m_log.back().m_flags, kLast);
    EXPECT_EQ(k2->GetSourcePin(), nullptr);
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k1.get(), k3.get()}));
}

// k1's hook destroys k2 before k2's turn. The dispatch must skip it and keep k3 as the last
// receiver, and the source's list must shrink to two.
TEST_F(PinTest, SinkDestroyedByAnEarlierHandlerIsSkipped) {
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    for (TTestSink* sink : {k1.get(), k2.get(), k3.get()}) {
        ASSERT_TRUE(source->Connect(sink));
    }
    TTestSink* const k3Raw = k3.get();
    k1->m_hook = [&](TVokNotifyFlags, TVokNotifyOperation*) {
        k2.reset();
        return TVokNotifyResults{};
    };
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k1.get(), k3Raw}));
    EXPECT_EQ(m_log.back().m_flags, kLast);
    EXPECT_EQ(source->GetSinkCount(), 2);
    // Cleared so that the second dispatch checks the steady list without another reset.
    k1->m_hook = nullptr;
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k1.get(), k3Raw}));
}

// k2 destroys itself inside its own Receive, which TTestSink allows by running a copy of the hook.
// The source has already logged k2's call, hence three entries.
TEST_F(PinTest, SinkDestroyedByItsOwnHandlerGivesItsLockBack) {
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    for (TTestSink* sink : {k1.get(), k2.get(), k3.get()}) {
        ASSERT_TRUE(source->Connect(sink));
    }
    // The sink shares its group with its component's lock holder, as component pins do.
    TVokObject componentLock;
    // Puts k2 in the group of a separate lock object, so the group can still be taken from another
    // thread after k2 is gone.
    TVokObject::LinkObjects(&componentLock, k2.get());
    k2->m_hook = [&](TVokNotifyFlags, TVokNotifyOperation*) {
        k2.reset();
        return TVokNotifyResults{};
    };
    m_log.clear();
    Send(*source);
    EXPECT_EQ(k2, nullptr);
    ASSERT_EQ(m_log.size(), 3U);
    EXPECT_EQ(m_log.back().m_flags, kLast);
    EXPECT_EQ(source->GetSinkCount(), 2);
    // Nothing stays locked: another thread can take the component's group and dispatch.
    auto lockComponent =
        std::async(std::launch::async, [&] { TVokWriteLockSection section(componentLock); });
    // Finishes shows the group kept no lock after its member died mid-dispatch; the second task
    // shows that the source's own dispatch path is free too.
    EXPECT_TRUE(Finishes(lockComponent));
    auto dispatch = std::async(std::launch::async, [&] { Send(*source); });
    EXPECT_TRUE(Finishes(dispatch));
}

// The sink's hook re-notifies the same source from inside each delivery, so depth grows by one per
// call until the framework raises EVokException.
TEST_F(PinTest, RunawayRecursionRaisesAndUnwinds) {
    TSourcePtr source = Source();
    TSinkPtr sink = Sink();
    ASSERT_TRUE(source->Connect(sink.get()));
    int calls = 0;
    sink->m_hook = [&](TVokNotifyFlags flags, TVokNotifyOperation* operation) {
        if (!flags.Contains(nfLinkChanged)) {
            ++calls;
            source->Notify(operation);
        }
        return TVokNotifyResults{};
    };
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    try {
        source->Notify(operation.Get());
        ADD_FAILURE() << "no EVokException";
    } catch (const EVokException& error) {
        // The exception crosses all the nested handler frames on its way out.
        EXPECT_STREQ(error.what(),
                     "The pin depends on itself. Please protect with functional dependency.");
    }
    EXPECT_EQ(calls,
              201); // 201 nested dispatches ran, the 202nd raised
    // Depth and locks are restored: plain dispatches work again, also from another thread.
    sink->m_hook = nullptr;
    m_log.clear();
    Send(*source);
    EXPECT_EQ(m_log.size(), 1U);
    auto elsewhere = std::async(std::launch::async, [&] {
        Send(*source);
        TVokWriteLockSection section(*sink);
    });
    EXPECT_TRUE(Finishes(elsewhere));
    EXPECT_EQ(m_log.size(), 2U);
}

// Link notifications have a much lower limit than data. The hook ran 11 times, so the 12th nested
// SendLinkNotificationTo raised, against the 202nd nested data dispatch in the previous test.
TEST_F(PinTest, RunawayLinkNotificationRaises) {
    TSourcePtr source = Source();
    TSinkPtr sink = Sink();
    ASSERT_TRUE(source->Connect(sink.get()));
    int notes = 0;
    sink->m_hook = [&](TVokNotifyFlags flags, TVokNotifyOperation*) {
        if (flags.Contains(nfLinkChanged)) {
            ++notes;
            source->SendLinkNotificationTo(sink.get());
        }
        return TVokNotifyResults{};
    };
    EXPECT_THROW(source->SendLinkNotificationTo(sink.get()), EVokException);
    EXPECT_EQ(notes, 11);
    sink->m_hook = nullptr;
    m_log.clear();
    // After the throw, one direct notification logs exactly one call with the link flags, so no
    // depth was left behind.
    source->SendLinkNotificationTo(sink.get());
    ASSERT_EQ(m_log.size(), 1U);
    EXPECT_EQ(m_log[0].m_flags, kLinkFlags);
}

// The handler's own exception type passes through unchanged. The async task then dispatches and
// write-locks the sink from another thread, which can only finish if the throw released every
// lock.
TEST_F(PinTest, HandlerExceptionPropagatesAndReleasesLocks) {
    TSourcePtr source = Source();
    TSinkPtr sink = Sink();
    ASSERT_TRUE(source->Connect(sink.get()));
    sink->m_hook = [](TVokNotifyFlags, TVokNotifyOperation*) -> TVokNotifyResults {
        throw std::runtime_error("receiver failed");
    };
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    EXPECT_THROW(source->Notify(operation.Get()), std::runtime_error);
    sink->m_hook = nullptr;
    auto elsewhere = std::async(std::launch::async, [&] {
        Send(*source);
        TVokWriteLockSection section(*sink);
    });
    EXPECT_TRUE(Finishes(elsewhere));
}

// ---------------------------------------------------------------- weights and dependencies

TEST_F(PinTest, ServeLaterMovesASinkBackForSomeDispatches) {
    // k1 answers nrServeLater on the first dispatch only; the checks trace its weight at index 2
    // back down, and later up to the cap.
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    for (TTestSink* sink : {k1.get(), k2.get(), k3.get()}) {
        ASSERT_TRUE(source->Connect(sink));
    }
    bool later = true;
    k1->m_hook = [&](TVokNotifyFlags, TVokNotifyOperation*) {
        return later ? TVokNotifyResults{nrServeLater} : TVokNotifyResults{};
    };
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k1.get(), k2.get(), k3.get()}));
    // +4, then −1 after the dispatch: served last from now on.
    EXPECT_EQ(Order(*source), (std::vector<TVokSinkPin*>{k2.get(), k3.get(), k1.get()}));
    EXPECT_EQ(source->GetSinkWeight(2), 3);
    later = false;
    // Each plain dispatch lowers the weight by one, floored at zero: 3 → 2 → 1 → 0 → 0, and k1
    // stays last throughout.
    for (int expected : {2, 1, 0, 0}) {
        m_log.clear();
        Send(*source);
        EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k2.get(), k3.get(), k1.get()}));
        EXPECT_EQ(source->GetSinkWeight(2), expected);
    }
    // A sink that always asks to be served later saturates.
    later = true;
    // Each serve-later dispatch nets +3, so 3400 dispatches would reach 10200 without a cap; the
    // checks expect the weight to reach 10000 and never pass 10003.
    int32_t highest = 0;
    for (int i = 0; i < 3400; ++i) {
        Send(*source);
        highest = std::max(highest, source->GetSinkWeight(2));
        ASSERT_LE(source->GetSinkWeight(2), 10003);
    }
    EXPECT_GE(highest, 10000);
    EXPECT_EQ(source->GetSink(2), k1.get());
}

// ConnectEx links a sink that must be served after a named dependency. The dependency has to be a
// sink of the same source and not the linked pin, and a refused ConnectEx leaves the sink
// unlinked.
TEST_F(PinTest, DependencyRuleAndDependentSinksServedAfterTheirDependency) {
    TSourcePtr source = Source();
    TSourcePtr otherSource = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    TSinkPtr k3 = Sink();
    TSinkPtr foreign = Sink();
    ASSERT_TRUE(source->Connect(k1.get()));
    ASSERT_TRUE(source->Connect(k2.get()));
    ASSERT_TRUE(otherSource->Connect(foreign.get()));
    // The dependency must be a sink of this source, and not the pin itself.
    EXPECT_FALSE(source->ConnectEx(k3.get(), foreign.get()));
    EXPECT_FALSE(source->ConnectEx(k3.get(), k3.get()));
    EXPECT_FALSE(source->CanConnectWithDependency(k3.get(), foreign.get()));
    EXPECT_EQ(k3->GetSourcePin(), nullptr);
    EXPECT_EQ(source->GetSinkCount(), 2);
    ASSERT_TRUE(source->ConnectEx(k3.get(), k1.get()));
    EXPECT_EQ(source->GetDependency(k3.get()), k1.get());
    EXPECT_EQ(k3->GetDependency(source.get()), k1.get());
    // Index 2 is k3, the third sink linked.
    EXPECT_EQ(source->GetLinkDependency(2), k1.get());

    // k1 moves back; k3, which depends on it, follows it instead of overtaking it.
    bool later = true;
    k1->m_hook = [&](TVokNotifyFlags, TVokNotifyOperation*) {
        return later ? TVokNotifyResults{nrServeLater} : TVokNotifyResults{};
    };
    // One serve-later answer moves k1 behind k2. k3 keeps its place after k1 instead of moving
    // ahead of it, giving k2, k1, k3.
    Send(*source);
    later = false;
    EXPECT_EQ(Order(*source), (std::vector<TVokSinkPin*>{k2.get(), k1.get(), k3.get()}));
    m_log.clear();
    Send(*source);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{k2.get(), k1.get(), k3.get()}));

    // Destroying the dependency clears it from the link that named it.
    k1->m_hook = nullptr;
    // With k1 gone, k3 stays linked with no dependency and keeps its place after k2.
    k1.reset();
    EXPECT_EQ(source->GetDependency(k3.get()), nullptr);
    EXPECT_EQ(Order(*source), (std::vector<TVokSinkPin*>{k2.get(), k3.get()}));
}

// ---------------------------------------------------------------- functional dependencies

// A → B → C: A.out feeds B.in, B.out depends on B.in and feeds C.in.
class PinChainTest : public PinTest {
  protected:
    // Only creates the four pins; each test wires the links and dependencies it needs, and the two
    // sinks use the default kReal setup.
    void SetUp() override {
        PinTest::SetUp();
        m_aOut = Source({kReal}, {kReal});
        m_bIn = Sink();
        m_bOut = Source({kReal}, {kReal});
        m_cIn = Sink();
    }
    // Releases the pins downstream first, and all of them before PinTest::TearDown runs.
    void TearDown() override {
        m_cIn.reset();
        m_bOut.reset();
        m_bIn.reset();
        m_aOut.reset();
        PinTest::TearDown();
    }
    // Turns the braced list into a vector so that it can be compared with GetLockChain's result.
    std::vector<TVokPin*> Chain(std::initializer_list<TVokPin*> pins) { return pins; }

    TSourcePtr m_aOut;
    TSinkPtr m_bIn;
    TSourcePtr m_bOut;
    TSinkPtr m_cIn;
};

TEST_F(PinChainTest, DependencySharesTheLockGroup) {
    // Before the dependency each pin has its own lock object, so holding bOut's write section must
    // not block a writer on bIn.
    EXPECT_NE(m_bOut->GetLockObject(), m_bIn->GetLockObject());
    {
        TVokLockSection section; // taken and given back on the holder's thread
        THolderThread holder([&] { section = m_bOut->WriteSection(); }, [&] { section.Release(); });
        ASSERT_TRUE(holder.WaitTaken());
        auto other = std::async(std::launch::async, [&] { TVokWriteLockSection s(*m_bIn); });
        EXPECT_TRUE(Finishes(other));
    }
    // Adding the dependency merges the two groups. The second half repeats the check, and now the
    // writer on bIn must wait until the holder thread releases bOut's section.
    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    EXPECT_EQ(m_bOut->GetLockObject(), m_bIn->GetLockObject());
    EXPECT_TRUE(m_bOut->DependsOn(m_bIn.get()));
    EXPECT_EQ(m_bOut->FunctionSinkPins().GetCount(), 1);
    TVokLockSection section;
    THolderThread holder([&] { section = m_bOut->WriteSection(); }, [&] { section.Release(); });
    ASSERT_TRUE(holder.WaitTaken());
    auto other = std::async(std::launch::async, [&] { TVokWriteLockSection s(*m_bIn); });
    EXPECT_TRUE(Blocks(other));
    holder.Release();
    EXPECT_TRUE(Finishes(other));
}

TEST_F(PinChainTest, LinksThatCloseALoopAreRefused) {
    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    // B.out → B.in directly.
    EXPECT_TRUE(m_bOut->DependsOnRecursive(m_bIn.get()));
    EXPECT_FALSE(m_bOut->Connect(m_bIn.get()));
    EXPECT_FALSE(m_bIn->Connect(m_bOut.get()));
    // Through another component: A.out depends on A.in, A.out → B.in, then B.out → A.in.
    TSinkPtr aIn = Sink();
    m_aOut->FunctionSinkPins().Add(aIn.get(), true);
    ASSERT_TRUE(m_aOut->Connect(m_bIn.get()));
    // After aOut → bIn, bOut reaches aIn and aOut through bIn's link, but not cIn, which is
    // unlinked.
    EXPECT_TRUE(m_bOut->DependsOnRecursive(aIn.get()));
    EXPECT_TRUE(m_bOut->DependsOnRecursive(m_aOut.get()));
    EXPECT_FALSE(m_bOut->DependsOnRecursive(m_cIn.get()));
    EXPECT_FALSE(m_bOut->Connect(aIn.get()));
    EXPECT_FALSE(aIn->Connect(m_bOut.get()));
    EXPECT_EQ(aIn->GetSourcePin(), nullptr);
    EXPECT_EQ(m_bOut->GetSinkCount(), 0);
    // Without the loop the same pins link.
    EXPECT_TRUE(m_bOut->Connect(m_cIn.get()));
}

TEST_F(PinChainTest, LockChainListsFarthestUpstreamFirstInAnyBuildOrder) {
    // All six orders of the three build steps must give the same chains.
    std::array<int, 3> steps{0, 1, 2};
    do {
        SCOPED_TRACE(::testing::Message() << steps[0] << steps[1] << steps[2]);
        TSinkPtr bIn = Sink();
        TSourcePtr bOut = Source({kReal}, {kReal});
        TSinkPtr cIn = Sink();
        const std::array<std::function<void()>, 3> actions{
            [&] { ASSERT_TRUE(m_aOut->Connect(bIn.get())); },
            [&] { bOut->FunctionSinkPins().Add(bIn.get(), true); },
            [&] { ASSERT_TRUE(bOut->Connect(cIn.get())); },
        };
        for (int step : steps) {
            actions[static_cast<size_t>(step)]();
        }
        // The chain runs farthest upstream first: aOut feeds bIn, bOut depends on bIn, and bOut
        // feeds cIn. A linked sink's chain includes the sink itself, while an unlinked sink's
        // chain is empty, as bIn's is after the unlink.
        EXPECT_EQ(cIn->GetLockChain(), Chain({m_aOut.get(), bIn.get(), bOut.get(), cIn.get()}));
        EXPECT_EQ(bIn->GetLockChain(), Chain({m_aOut.get(), bIn.get()}));
        // Unlinking upstream shortens the chain downstream.
        ASSERT_TRUE(bIn->Connect(nullptr));
        EXPECT_EQ(cIn->GetLockChain(), Chain({bIn.get(), bOut.get(), cIn.get()}));
        EXPECT_TRUE(bIn->GetLockChain().empty());
    } while (std::next_permutation(steps.begin(), steps.end()));
}

// bOut depends on two inputs fed by different sources. The chain lists both sources, then both
// inputs, then bOut and cIn; here bIn2, added second, and its source come before bIn and its
// source.
TEST_F(PinChainTest, LockChainOfAnOutputWithTwoInputs) {
    TSourcePtr a2Out = Source({kReal}, {kReal});
    TSinkPtr bIn2 = Sink();
    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    m_bOut->FunctionSinkPins().Add(bIn2.get(), true);
    ASSERT_TRUE(m_aOut->Connect(m_bIn.get()));
    ASSERT_TRUE(a2Out->Connect(bIn2.get()));
    ASSERT_TRUE(m_bOut->Connect(m_cIn.get()));
    EXPECT_EQ(m_cIn->GetLockChain(), Chain({a2Out.get(), m_aOut.get(), bIn2.get(), m_bIn.get(),
                                            m_bOut.get(), m_cIn.get()}));
}

TEST_F(PinChainTest, UpstreamNotifyTakesTheLockChainAndCallsTheSinksHandler) {
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    // Unlinked: nothing is called.
    EXPECT_TRUE(m_cIn->Notify(operation.Get()).IsEmpty());
    EXPECT_TRUE(m_log.empty());

    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    ASSERT_TRUE(m_aOut->Connect(m_bIn.get()));
    ASSERT_TRUE(m_bOut->Connect(m_cIn.get()));
    m_log.clear();
    // The sink's own handler answers the upstream call, with bOut as receiver and the link type
    // kReal, and its result reaches the caller unchanged.
    m_cIn->m_upstreamResult = {nrServeLater};
    EXPECT_EQ(m_cIn->Notify(operation.Get()), TVokNotifyResults{nrServeLater});
    ASSERT_EQ(m_log.size(), 1U);
    EXPECT_EQ(m_log[0].m_handlerPin, m_cIn.get());
    EXPECT_EQ(m_log[0].m_receiver, m_bOut.get());
    EXPECT_EQ(m_log[0].m_type, kReal);
    EXPECT_EQ(m_log[0].m_flags, kLast);
    EXPECT_EQ(m_log[0].m_operationId, operation->GetId());

    // While another thread holds the farthest pin of the chain, the upstream call waits.
    TVokLockSection section;
    // Holding aOut, the first pin of cIn's chain and two links away, is enough to stall cIn's
    // upstream call, so the whole chain is locked and not only the neighbour.
    THolderThread holder([&] { section = m_aOut->WriteSection(); }, [&] { section.Release(); });
    ASSERT_TRUE(holder.WaitTaken());
    auto upstream = std::async(std::launch::async, [&] { m_cIn->Notify(operation.Get()); });
    EXPECT_TRUE(Blocks(upstream));
    holder.Release();
    EXPECT_TRUE(Finishes(upstream));
    EXPECT_EQ(m_log.size(), 2U);
}

// ---------------------------------------------------------------- destruction

TEST_F(PinChainTest, DestroyingASinkRemovesItEverywhere) {
    // Destroying bIn must take it out of aOut's sinks and out of bOut's dependency list, so bOut
    // no longer reaches aOut.
    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    ASSERT_TRUE(m_aOut->Connect(m_bIn.get()));
    ASSERT_TRUE(m_bOut->Connect(m_cIn.get()));
    TSinkPtr other = Sink();
    ASSERT_TRUE(m_aOut->Connect(other.get()));
    m_bIn.reset();
    EXPECT_EQ(m_aOut->GetSinkCount(), 1);
    EXPECT_EQ(m_aOut->GetSink(0), other.get());
    EXPECT_EQ(m_bOut->FunctionSinkPins().GetCount(), 0);
    EXPECT_FALSE(m_bOut->DependsOnRecursive(m_aOut.get()));
    // The chain downstream no longer reaches through the destroyed pin.
    EXPECT_EQ(m_cIn->GetLockChain(), Chain({m_bOut.get(), m_cIn.get()}));
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    m_cIn->Notify(operation.Get());
    m_log.clear();
    Send(*m_aOut);
    EXPECT_EQ(DataReceivers(), (std::vector<TVokBasicPin*>{other.get()}));
}

// Destroying aOut must unlink both sinks and run each sink's LinkRemoved once; cIn's chain then
// starts at bIn, which bOut still depends on.
TEST_F(PinChainTest, DestroyingASourceUnlinksAllItsSinks) {
    TSinkPtr other = Sink();
    ASSERT_TRUE(m_aOut->Connect(m_bIn.get()));
    ASSERT_TRUE(m_aOut->Connect(other.get()));
    m_bOut->FunctionSinkPins().Add(m_bIn.get(), true);
    ASSERT_TRUE(m_bOut->Connect(m_cIn.get()));
    m_aOut.reset();
    EXPECT_EQ(m_bIn->GetSourcePin(), nullptr);
    EXPECT_EQ(other->GetSourcePin(), nullptr);
    EXPECT_EQ(m_bIn->m_linkRemoved, 1);
    EXPECT_EQ(other->m_linkRemoved, 1);
    EXPECT_TRUE(m_bIn->GetLockChain().empty());
    EXPECT_EQ(m_cIn->GetLockChain(), Chain({m_bIn.get(), m_bOut.get(), m_cIn.get()}));
    // Destroying the dependent source leaves the sink it depended on whole.
    m_bOut.reset();
    EXPECT_EQ(m_cIn->GetSourcePin(), nullptr);
    EXPECT_FALSE(m_bIn->IsConnected());
}

// Disconnect on a source drops every sink and runs each sink's hook once; on a sink it drops its
// source and runs the source's hook.
TEST_F(PinTest, DisconnectOfASourceRunsEachSinksHook) {
    TSourcePtr source = Source();
    TSinkPtr k1 = Sink();
    TSinkPtr k2 = Sink();
    ASSERT_TRUE(source->Connect(k1.get()));
    ASSERT_TRUE(source->Connect(k2.get()));
    source->Disconnect();
    EXPECT_EQ(source->GetSinkCount(), 0);
    EXPECT_EQ(k1->GetSourcePin(), nullptr);
    EXPECT_EQ(k2->GetSourcePin(), nullptr);
    EXPECT_EQ(k1->m_linkRemoved, 1);
    EXPECT_EQ(k2->m_linkRemoved, 1);
    EXPECT_FALSE(source->IsConnected());
    // A sink's Disconnect runs its source's hook.
    ASSERT_TRUE(source->Connect(k1.get()));
    k1->Disconnect();
    EXPECT_EQ(source->m_linkRemoved, 1);
    EXPECT_EQ(source->GetSinkCount(), 0);
}

// A null dependency throws std::invalid_argument, whose message names the owner path built from
// the names SetUp gave the form and component.
TEST_F(PinTest, NullDependencyPinIsRejectedWithAMessage) {
    TSourcePtr source = Source();
    try {
        source->FunctionSinkPins().Add(nullptr, true);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("Form1.Comp1."), std::string::npos)
            << error.what();
    }
}

} // namespace
