/*
 * Holds a capture component's graph settings and state. Additional-filter items persist a filter
 * name together with its moniker. The graph object owns a shared filter graph and a message
 * window. It creates the filter graph on demand and points the graph's event notification at that
 * window. On each notification message it drains the queued events under the owner's lock, passing
 * each one to the owner's callback before raising the matching notify or warning handler.
 * ReportError lets OnError mark a failure handled and otherwise throws EDSException. Activate and
 * Deactivate track registration against the Register property.
 */
#include "capture/DSGraphProperty.h"

#include "pins/VokFiler.h"

#include <cstdio>
#include <utility>

namespace {

// The code is reinterpreted as uint32_t first, so -1 shows as "text - 4294967295 - ffffffff".
std::string FormatDSError(const std::string& errorText, int32_t errorCode) {
    const auto code = static_cast<uint32_t>(errorCode);
    // 48 bytes hold both " - " separators, at most 10 decimal and 8 hex digits, and the
    // terminator, so the snprintf output is never cut short.
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " - %u - %x", code, code);
    return errorText + numbers;
}

} // namespace

// The base class gets the formatted message for what(), while the raw text and code are kept apart
// for the accessors.
EDSException::EDSException(const std::string& errorText, int32_t errorCode)
    : std::runtime_error(FormatDSError(errorText, errorCode)), m_errorText(errorText),
      m_errorCode(errorCode) {
}

// ---- additional filters ----------------------------------------------------------------------

TDSFilterItem::TDSFilterItem(TVokExtCollection* collection) : TVokExtCollectionItem(collection) {
}

const TVokClassInfo& TDSFilterItem::ClassInfo() {
    using T = TDSFilterItem;
    // This function-local static is built on the first call and shared by every later call.
    static const TVokClassInfo info(
        "TDSFilterItem", &TVokExtCollectionItem::ClassInfo(), nullptr,
        {
            // Stored with the moniker name in "Data".
            TVokProp::String("FilterName", &T::GetFilterName, &T::SetFilterName, "None")
                .NotStored(),
        });
    return info;
}

// Each new non-empty name lists the filters afresh, and names are compared exactly. Setting "None"
// goes through the same lookup, so it changes nothing unless a filter of that name is listed.
void TDSFilterItem::SetFilterName(const std::string& name) {
    if (name == m_filterName) {
        return;
    }
    if (name.empty()) {
        m_filterName.clear();
        m_monikerName.clear();
        Changed(false);
        return;
    }
    THoxDSCapDeviceList list;
    list.FillFilters();
    if (std::optional<std::string> moniker = list.FindMonikerName(name)) {
        m_monikerName = *moniker;
        m_filterName = name;
        Changed(false);
    }
}

std::string TDSFilterItem::GetDisplayName() const {
    // Example: the item at index 0 shows as "Filter 1".
    return "Filter " + std::to_string(GetIndex() + 1);
}

void TDSFilterItem::DefineProperties(TVokFiler& filer) {
    // The moniker is written before the name, and the reader must take them in that same order.
    filer.DefineProperty(
        "Data",
        [this](TVokReader& reader) {
            reader.ReadListBegin();
            std::string moniker = reader.ReadString();
            std::string name = reader.ReadString();
            reader.ReadListEnd();
            // The fields are assigned only after the whole list has been read, so a read that
            // throws midway leaves the item unchanged.
            m_monikerName = std::move(moniker);
            m_filterName = std::move(name);
        },
        [this](TVokWriter& writer) {
            writer.WriteListBegin();
            writer.WriteString(m_monikerName);
            writer.WriteString(m_filterName);
            writer.WriteListEnd();
        },
        HoxUpperCase(m_filterName) != "NONE");
}

void TDSFilterItem::Assign(const TVokPersistent* source) {
    // A source of another type falls back to the base copy. The same type copies both names
    // directly, without the device lookup that SetFilterName does.
    const auto* other = dynamic_cast<const TDSFilterItem*>(source);
    if (other == nullptr) {
        TVokExtCollectionItem::Assign(source);
        return;
    }
    m_filterName = other->m_filterName;
    m_monikerName = other->m_monikerName;
    Changed(false);
}

TDSFilterItems::TDSFilterItems(TVokPersistent* owner)
    : TVokExtCollection(owner, TVokCollectionItemClass::Of<TDSFilterItem>()) {
}

const TVokClassInfo& TDSFilterItems::ClassInfo() {
    static const TVokClassInfo info("TDSFilterItems", &TVokExtCollection::ClassInfo(), nullptr, {});
    return info;
}

// ---- input sources -----------------------------------------------------------------------------

void TDSSwitches::Collect(const THoxCaptureFilter* capture) {
    Clear();
    // The capture services expose no crossbar and no input mixer: nothing to collect.
    (void)capture;
}

// ---- graph --------------------------------------------------------------------------------------

TDSGraph::TDSGraph(TVokComponent* owner, TVokObject* lock, TDSGraphEventCallback callback)
    : m_owner(owner), m_lock(lock), m_callback(std::move(callback)),
      m_additionalFilters(std::make_unique<TDSFilterItems>(this)) {
    // With no owner, or an owner that is not designing, the window is created. Otherwise it stays
    // null and SetUpEventNotification installs an empty poster.
    if (owner == nullptr || !owner->IsDesigning()) {
        m_window = CreateMessageWindow([this](const TVokMessage& message) {
            // Any other message reaching the window is ignored.
            if (message.Message == kHoxGraphNotifyMessage) {
                ProcessGraphEvents();
            }
        });
    }
}

TDSGraph::~TDSGraph() {
    // The filter graph goes first: its stream's threads end before the window does.
    m_filterGraph.reset();
    m_window.reset();
}

const TVokClassInfo& TDSGraph::ClassInfo() {
    using T = TDSGraph;
    static const TVokClassInfo info(
        "TDSGraph", nullptr, nullptr,
        {
            TVokProp::Collection("AdditionalFilters", &T::GetAdditionalFilters),
            TVokProp::Bool("Register", &T::GetRegister, &T::SetRegister, false),
            TVokProp::Event("OnError", &T::GetOnError, &T::SetOnError),
            TVokProp::Event("OnWarning", &T::GetOnWarning, &T::SetOnWarning),
            TVokProp::Event("OnGraphBuilt", &T::GetOnGraphBuilt, &T::SetOnGraphBuilt),
            TVokProp::Event("OnDeviceLost", &T::GetOnDeviceLost, &T::SetOnDeviceLost),
            TVokProp::Event("OnAborted", &T::GetOnAborted, &T::SetOnAborted),
            TVokProp::Event("OnStarvation", &T::GetOnStarvation, &T::SetOnStarvation),
        });
    return info;
}

// Only while the graph is active does the flag change m_registered at once. When inactive,
// Activate picks the flag up later.
void TDSGraph::SetRegister(bool value) {
    if (value == m_register) {
        return;
    }
    m_register = value;
    if (m_active) {
        if (value && !m_registered) {
            m_registered = true;
        } else if (!value) {
            m_registered = false;
        }
    }
}

THoxResult TDSGraph::CreateFilterGraph() {
    // An existing graph is kept, so a second call returns ok without replacing it.
    if (m_filterGraph != nullptr) {
        return kHoxOk;
    }
    try {
        // Only allocation failure becomes a result code; any other exception from the constructor
        // propagates.
        m_filterGraph = std::make_shared<THoxFilterGraph>(HoxGetCaptureService());
    } catch (const std::bad_alloc&) {
        return kHoxErrorNoMemory;
    }
    return kHoxOk;
}

void TDSGraph::AddAdditionalFilters() {
    if (m_filterGraph == nullptr || m_additionalFilters->GetCount() == 0) {
        return;
    }
    // Every item stays as it is: there is nothing a capture stream could pass through, so no
    // filter is inserted even when the item's device exists.
}

void TDSGraph::Activate() {
    // A repeated Activate without Deactivate does nothing, so registration happens at most once
    // per activation.
    if (m_active) {
        return;
    }
    m_active = true;
    if (m_register && !m_registered) {
        m_registered = true;
    }
}

void TDSGraph::Deactivate() {
    // Registration is cleared unconditionally, even if the graph never became active.
    m_registered = false;
    m_active = false;
}

bool TDSGraph::SetUpEventNotification() {
    if (m_filterGraph == nullptr) {
        return false;
    }
    m_filterGraph->SetNotifyWindow(
        m_window != nullptr ? m_window->GetPoster() : TVokMessagePoster(), kHoxGraphNotifyMessage);
    m_filterGraph->SetNotifyFlags(0);
    return true;
}

void TDSGraph::RemoveDownstream(THoxFilter& filter) {
    if (m_filterGraph == nullptr) {
        return;
    }
    // Any exception from the lookup counts as no peer.
    THoxFilter* peer = nullptr;
    try {
        peer = m_filterGraph->ConnectedTo(filter);
    } catch (...) {
        peer = nullptr;
    }
    // An unconnected filter, or one reported as connected to itself, is left alone.
    if (peer == nullptr || peer == &filter) {
        return;
    }
    // The disconnect runs first. Its failure is swallowed so that the removal still runs.
    try {
        m_filterGraph->Disconnect(filter);
    } catch (...) {
    }
    try {
        m_filterGraph->RemoveFilter(peer);
    } catch (...) {
    }
}

void TDSGraph::ReleaseFilterGraph() {
    // Only this reference is dropped; the graph object lives on while another shared holder, such
    // as the copy taken in ProcessGraphEvents, keeps it.
    m_filterGraph.reset();
}

void TDSGraph::ReportError(const std::string& errorText, int32_t errorCode) {
    // Handled starts false, so without an OnError handler every report throws.
    bool handled = false;
    if (m_onError) {
        m_onError(m_owner, errorText, errorCode, handled);
    }
    if (!handled) {
        throw EDSException(errorText, errorCode);
    }
}

void TDSGraph::RaiseGraphBuilt() {
    RaiseNotify(m_onGraphBuilt);
}

void TDSGraph::RaiseNotify(const TDSNotifyEvent& handler) {
    if (handler) {
        handler(m_owner);
    }
}

void TDSGraph::ProcessGraphEvents() {
    // A default-constructed section holds nothing. Only with a lock object is the write lock
    // taken, and it is held for the whole drain.
    TVokLockSection section;
    if (m_lock != nullptr) {
        section = TVokWriteLockSection(*m_lock);
    }
    int32_t code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
    // Bounded: the queue only grows from the stream's loss report (once per run) and its
    // restarts (a few in a row).
    for (int count = 0; count < 1000; ++count) {
        // The local copy keeps the graph alive for this iteration even if a handler releases
        // m_filterGraph. The next iteration re-reads the member and stops once it is null.
        const std::shared_ptr<THoxFilterGraph> graph = m_filterGraph;
        if (graph == nullptr || !graph->GetEvent(code, param1, param2)) {
            break;
        }
        // The owner's callback sees every event, including those with no handler here, before any
        // handler is raised.
        if (m_callback) {
            m_callback(code, param1, param2);
        }
        switch (code) {
        case kHoxEventErrorAbort:
            RaiseNotify(m_onAborted);
            break;
        case kHoxEventStarvation:
            RaiseNotify(m_onStarvation);
            break;
        case kHoxEventDeviceLost:
            RaiseNotify(m_onDeviceLost);
            break;
        case kHoxEventStreamRecovered:
            if (m_onWarning) {
                // The service's code travels in param1 and is narrowed to int32_t.
                m_onWarning(m_owner, kDSWarningStreamRestarted, static_cast<int32_t>(param1));
            }
            break;
        default:
            break;
        }
    }
}

uint64_t TDSGraph::GetOverflowCount() const {
    // Once the filter graph is released, both counts read 0.
    return m_filterGraph != nullptr ? m_filterGraph->GetOverflowCount() : 0;
}

uint64_t TDSGraph::GetRecoveryCount() const {
    return m_filterGraph != nullptr ? m_filterGraph->GetRecoveryCount() : 0;
}

void TDSGraph::Assign(const TVokPersistent* source) {
    const auto* other = dynamic_cast<const TDSGraph*>(source);
    if (other == nullptr) {
        TVokPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early, so the filter collection is never assigned from itself.
    if (other == this) {
        return;
    }
    m_additionalFilters->Assign(other->m_additionalFilters.get());
    // This goes through the setter so that an active graph updates its registration at once.
    // Owner, lock and callback are not copied and stay bound to this graph.
    SetRegister(other->m_register);
    m_onError = other->m_onError;
    m_onWarning = other->m_onWarning;
    m_onGraphBuilt = other->m_onGraphBuilt;
    m_onDeviceLost = other->m_onDeviceLost;
    m_onAborted = other->m_onAborted;
    m_onStarvation = other->m_onStarvation;
}
