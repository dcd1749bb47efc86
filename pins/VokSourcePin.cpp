/*
 * A source pin keeps an ordered list of link entries, each holding a sink, an optional dependency
 * sink, a link type, a handler and a weight, and delivers notify operations to them. Links are
 * made from the sink side: ConnectEx here checks the request and hands it to the sink's ConnectEx,
 * which calls AddLink. Dispatch copies the entries into a snapshot frame on the m_frames stack,
 * calls each handler while that sink is write-locked, raises the weight of sinks that ask to be
 * served later and then reorders the list. ObjectRemoved nulls destroyed sinks in every live
 * snapshot so a running dispatch skips them. The function sinks are what DependsOnRecursive walks
 * upstream to find loops; m_depth bounds nesting.
 */
#include "pins/VokPin.h"

#include "pins/VokPinInternal.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

using detail::TGroupWriteHold;
using detail::TScopeExit;

namespace {

/// Source pins inside a `DependsOnRecursive` query on this thread: the re-entrancy guard that
/// stops the walk at a pin already being asked. Per thread, so concurrent queries (which only
/// hold the global read lock) do not disturb each other.
thread_local std::vector<const TVokSourcePin*> t_dependencyQueries;

/// Weight bookkeeping of link entries.
constexpr int32_t kMaxRaisedWeight = 10000;
// Added to a weight on each nrServeLater; Reorder takes one off per dispatch, so a single request
// sorts that sink later as 3 at the end of the same dispatch, then 2, 1 and 0 over the next three.
constexpr int32_t kServeLaterStep = 4;
/// Nesting limits of dispatches and link notifications of one pin.
constexpr int kMaxDispatchDepth = 200;
// Both limits check the same m_depth counter, which dispatches and link notifications both raise.
constexpr int kMaxLinkNotificationDepth = 10;

} // namespace

// ---- TVokSourcePin ---------------------------------------------------------------------------

/// One running dispatch of a source pin: its snapshot of the link entries.
struct TVokSourcePin::TDispatchFrame {
    // Points at the snapshot that Dispatch copied, so ObjectRemoved can null sinks in it.
    TVokSinkPinEntry* m_entries;
    size_t m_count;
    // The frame of an enclosing dispatch of the same pin, making m_frames a stack.
    TDispatchFrame* m_next;
};

TVokSourcePin::TVokSourcePin(TVokComponent* owner) : TVokStreamPin(owner), m_functionSinks(*this) {
}

TVokSourcePin::~TVokSourcePin() {
    BeforeDestruction();
}

int TVokSourcePin::GetSinkCount() const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    return static_cast<int>(m_entries.size());
}

TVokSinkPin* TVokSourcePin::GetSink(int index) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_entries[static_cast<size_t>(index)].m_sink;
}

int32_t TVokSourcePin::GetSinkWeight(int index) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_entries[static_cast<size_t>(index)].m_weight;
}

// Linear search without a lock; callers hold one. Returns -1 when the pin is not linked.
int TVokSourcePin::IndexOfSink(const TVokBasicPin* sink) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].m_sink == sink) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Picks the last-declared type of this source that the sink accepts; with types [A, B] and a sink
// accepting both, B wins.
TVokGuid TVokSourcePin::LinkTypeWith(const TVokBasicPin* sink) const {
    if (sink == nullptr) {
        return kVokNullType;
    }
    const auto& entries = GetStreamTypes().GetEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (sink->QueryType(it->m_typeId)) {
            return it->m_typeId;
        }
    }
    return kVokNullType;
}

bool TVokSourcePin::CanSupply(const TVokBasicPin* sink) const {
    return !LinkTypeWith(sink).IsNull();
}

// Nothing happens for an unassigned handler. Each notification gets a fresh operation; nesting
// deeper than the limit throws instead of recursing.
void TVokSourcePin::SendLinkNotification(TVokSinkPin* sink, const TVokLinkHandler& handler) {
    if (!handler.IsAssigned()) {
        return;
    }
    TVokWriteLockSection section(*this);
    if (m_depth > kMaxLinkNotificationDepth) {
        throw EVokException(kVokSelfDependencyMessage);
    }
    ++m_depth;
    TScopeExit restore([this] { --m_depth; });
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    handler(sink, LinkTypeWith(sink), {nfLinkChanged, nfLastReceiver}, operation.Get());
}

// The handler is copied under the read section, which closes before SendLinkNotification takes the
// write section; an unlinked sink gets nothing.
void TVokSourcePin::SendLinkNotificationTo(TVokSinkPin* sink) {
    TVokLinkHandler handler;
    {
        TVokReadLockSection section(*this);
        const int index = IndexOfSink(sink);
        if (index < 0) {
            return;
        }
        handler = m_entries[static_cast<size_t>(index)].m_handler;
    }
    SendLinkNotification(sink, handler);
}

bool TVokSourcePin::ConnectSink(TVokSinkPin* pin, TVokBasicPin* dependency) {
    return ConnectEx(pin, dependency);
}

TVokNotifyResults TVokSourcePin::Notify(TVokNotifyOperation* operation) {
    return Dispatch(operation, nullptr);
}

TVokNotifyResults TVokSourcePin::NotifySink(TVokNotifyOperation* operation, TVokSinkPin* target) {
    if (target == nullptr) {
        return {};
    }
    return Dispatch(operation, target);
}

// Handlers may connect or disconnect sinks and change m_entries, so the loop runs over a snapshot
// taken first.
TVokNotifyResults TVokSourcePin::Dispatch(TVokNotifyOperation* operation, TVokSinkPin* target) {
    TVokWriteLockSection section(*this);

    // The snapshot lives on the stack for the usual fan-out; only wider sources allocate.
    constexpr size_t kInlineEntries = 8;
    const size_t count = m_entries.size();
    alignas(
        TVokSinkPinEntry) unsigned char inlineStorage[kInlineEntries * sizeof(TVokSinkPinEntry)];
    std::unique_ptr<TVokSinkPinEntry[]> heapEntries;
    TVokSinkPinEntry* snapshot;
    if (count <= kInlineEntries) {
        snapshot = std::uninitialized_copy(m_entries.begin(), m_entries.end(),
                                           reinterpret_cast<TVokSinkPinEntry*>(inlineStorage)) -
                   count;
    } else {
        heapEntries = std::make_unique<TVokSinkPinEntry[]>(count);
        snapshot = std::copy(m_entries.begin(), m_entries.end(), heapEntries.get()) - count;
    }

    // The depth check follows the copy, so an overly deep dispatch throws before any handler runs.
    if (m_depth > kMaxDispatchDepth) {
        throw EVokException(kVokSelfDependencyMessage);
    }
    ++m_depth;
    // Registered so that ObjectRemoved, called while a handler runs, can mark destroyed sinks in
    // this snapshot.
    TDispatchFrame frame{snapshot, count, m_frames};
    m_frames = &frame;
    TScopeExit restore([this, &frame] {
        m_frames = frame.m_next;
        --m_depth;
    });

    // Dispatcher members hear of the operation before the linked sinks.
    if (m_dispatcher != nullptr) {
        NotifyDispatcher(operation, {}, nullptr);
    }
    for (size_t i = 0; i < count; ++i) {
        TVokSinkPinEntry& entry = snapshot[i];
        TVokSinkPin* const sink = entry.m_sink;
        if (sink == nullptr || (target != nullptr && sink != target) ||
            !entry.m_handler.IsAssigned()) {
            continue; // destroyed by an earlier handler, not the target, or nothing to call
        }
        // Only the entry at the last snapshot position is flagged as the last receiver.
        const TVokNotifyFlags flags =
            i + 1 == count ? TVokNotifyFlags{nfLastReceiver} : TVokNotifyFlags{};
        TVokNotifyResults result;
        // The sink is write-locked around its handler; on an exception it is released unless it
        // was destroyed, and the scope exit still restores m_frames and m_depth.
        sink->BeginWrite();
        try {
            result = entry.m_handler(sink, entry.m_linkType, flags, operation);
        } catch (...) {
            if (entry.m_sink != nullptr) {
                sink->EndWrite();
            }
            throw;
        }
        // A sink destroyed by its own handler gave its holds back when it went away.
        if (entry.m_sink == nullptr) {
            continue;
        }
        sink->EndWrite();
        if (result.Contains(nrServeLater)) {
            // The live entry is found by sink, because handlers may have moved or removed it since
            // the snapshot; the cap check lets a weight reach at most 10003.
            const int live = IndexOfSink(sink);
            if (live >= 0 && m_entries[static_cast<size_t>(live)].m_weight < kMaxRaisedWeight) {
                m_entries[static_cast<size_t>(live)].m_weight += kServeLaterStep;
            }
        }
    }
    // Reordering is skipped during Disconnect, which is still walking m_entries by index.
    if (!m_disconnecting) {
        Reorder();
    }
    return {};
}

// Ages every positive weight by one, then sorts only when some weight or dependency is set.
// Insertion sort puts lower weights first, keeping equal ones in order; the second pass rotates
// each entry that depends on a later sink to just after it, so [X depends on Y, Y, Z] becomes [Y,
// X, Z].
void TVokSourcePin::Reorder() {
    bool needed = false;
    for (TVokSinkPinEntry& entry : m_entries) {
        if (entry.m_weight > 0) {
            --entry.m_weight;
            needed = true;
        }
        needed = needed || entry.m_dependency != nullptr;
    }
    if (!needed) {
        return;
    }
    // Insertion sort: stable, allocation-free and quick for the few links a pin has.
    for (size_t i = 1; i < m_entries.size(); ++i) {
        for (size_t j = i; j > 0 && m_entries[j - 1].m_weight > m_entries[j].m_weight; --j) {
            std::swap(m_entries[j - 1], m_entries[j]);
        }
    }
    // A link that depends on a later-served sink moves right behind it.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TVokBasicPin* dependency = m_entries[i].m_dependency;
        if (dependency == nullptr) {
            continue;
        }
        for (size_t j = i + 1; j < m_entries.size(); ++j) {
            if (m_entries[j].m_sink == dependency) {
                std::rotate(m_entries.begin() + static_cast<ptrdiff_t>(i),
                            m_entries.begin() + static_cast<ptrdiff_t>(i) + 1,
                            m_entries.begin() + static_cast<ptrdiff_t>(j) + 1);
                break;
            }
        }
    }
}

void TVokSourcePin::RemoveLink(TVokBasicPin* pin, bool /*keepPlaceholder*/) {
    if (m_disconnecting) {
        return; // Disconnect clears the whole list at once
    }
    // Unknown pins are ignored.
    const int index = IndexOfSink(pin);
    if (index >= 0) {
        m_entries.erase(m_entries.begin() + index);
    }
}

// Non-sinks and sinks already linked are ignored; a new entry goes last with weight 0 and the
// handler for its link type.
void TVokSourcePin::AddLink(TVokBasicPin* pin, TVokBasicPin* dependency) {
    auto* sink = dynamic_cast<TVokSinkPin*>(pin);
    if (sink == nullptr || IndexOfSink(sink) >= 0) {
        return;
    }
    const TVokGuid linkType = LinkTypeWith(sink);
    m_entries.push_back(TVokSinkPinEntry{sink, dependency, linkType, GetHandlerFor(linkType), 0});
}

TVokBasicPin* TVokSourcePin::GetDependency(TVokBasicPin* pin) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    const int index = IndexOfSink(pin);
    return index >= 0 ? m_entries[static_cast<size_t>(index)].m_dependency : nullptr;
}

bool TVokSourcePin::DependsOn(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    return m_functionSinks.Contains(pin);
}

TVokGuid TVokSourcePin::GetLinkType(TVokBasicPin* pin) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    const int index = IndexOfSink(pin);
    if (index >= 0) {
        return m_entries[static_cast<size_t>(index)].m_linkType;
    }
    return IsInSameDispatcher(pin) ? GetStateTypeWith(pin) : kVokNullType;
}

// The thread-local list holds the sources being asked on this thread; meeting one again returns
// false, which ends a walk round a loop. Direct function sinks are checked before the pin is
// pushed.
bool TVokSourcePin::DependsOnRecursive(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    auto& active = t_dependencyQueries;
    if (std::find(active.begin(), active.end(), this) != active.end()) {
        return false;
    }
    if (m_functionSinks.Contains(pin)) {
        return true;
    }
    active.push_back(this);
    TScopeExit pop([&active] { active.pop_back(); });
    for (TVokSinkPin* sink : m_functionSinks.m_pins) {
        if (sink->DependsOnRecursive(pin)) {
            return true;
        }
    }
    return false;
}

// A real sink decides for itself, so the type and loop checks live in one place; otherwise design
// modes must match, state pins need a state type and only placeholders remain acceptable.
bool TVokSourcePin::CanConnectTo(TVokBasicPin* pin) const {
    if (pin == nullptr || pin == this) {
        return false;
    }
    if (pin->GetPinKind() == vpkSink && !pin->IsPlaceholder()) {
        return pin->CanConnectTo(const_cast<TVokSourcePin*>(this));
    }
    if (pin->IsDesigning() != IsDesigning()) {
        return false;
    }
    if (pin->GetPinKind() == vpkState) {
        return !GetStateType(pin).IsNull();
    }
    return pin->IsPlaceholder();
}

bool TVokSourcePin::IsTypeCompatible(TVokBasicPin* pin) const {
    if (pin == nullptr) {
        return false;
    }
    if (pin->GetPinKind() == vpkSink) {
        return CanSupply(pin);
    }
    return pin->GetPinKind() == vpkState && !GetStateType(pin).IsNull();
}

bool TVokSourcePin::IsConnected() const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    return !m_entries.empty() || m_dispatcher != nullptr;
}

bool TVokSourcePin::IsConnectedTo(TVokBasicPin* pin) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    return (pin != nullptr && IndexOfSink(pin) >= 0) || IsInSameDispatcher(pin);
}

// Sinks are linked through the sink's ConnectEx after the dependency check, state pins through
// ConnectState and placeholders from their own side; anything else fails.
bool TVokSourcePin::ConnectEx(TVokBasicPin* pin, TVokBasicPin* dependency) {
    if (pin == nullptr || pin == this) {
        return false;
    }
    TVokGlobalWriteLockSection global;
    if (auto* sink = dynamic_cast<TVokSinkPin*>(pin)) {
        if (!CanConnectWithDependency(sink, dependency)) {
            return false;
        }
        return sink->ConnectEx(this, dependency);
    }
    if (pin->GetPinKind() == vpkState) {
        return ConnectState(pin);
    }
    if (pin->IsPlaceholder()) {
        return pin->ConnectEx(this, dependency);
    }
    return false;
}

// The dependency must already be linked and must differ from the new pin. Following the recorded
// dependencies from it must end at an entry without one within entries+1 steps. Example: X depends
// on Y, Y on nothing; from X the walk reaches Y, then null, and returns true.
bool TVokSourcePin::CanConnectWithDependency(TVokBasicPin* pin, TVokBasicPin* dependency) const {
    if (dependency == nullptr) {
        return CanConnectTo(pin);
    }
    if (dependency == pin) {
        return false;
    }
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    if (IndexOfSink(dependency) < 0) {
        return false; // the dependency must be a sink already linked to this source
    }
    // Follow the recorded dependencies; the walk must end at a link without one. More steps
    // than links means a loop.
    const TVokBasicPin* current = dependency;
    for (size_t step = 0; step <= m_entries.size(); ++step) {
        const int index = IndexOfSink(current);
        if (index < 0) {
            return false;
        }
        current = m_entries[static_cast<size_t>(index)].m_dependency;
        if (current == nullptr) {
            return true;
        }
    }
    return false;
}

// Walks the entries back to front. With m_disconnecting set, RemoveLink here leaves the entry in
// place, so indices stay valid and the list is cleared in one step afterwards. The first exception
// is kept and rethrown only after every sink has forgotten the link, rebuilt its lock chain and
// run LinkRemoved.
void TVokSourcePin::Disconnect() {
    TVokGlobalWriteLockSection global;
    TGroupWriteHold self(*this);
    LeaveDispatcher();
    std::exception_ptr firstError;
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (i >= m_entries.size()) {
            continue; // a hook shortened the list
        }
        TVokSinkPin* sink = m_entries[i].m_sink;
        m_disconnecting = true;
        try {
            RemoveLink(sink, false);
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
        m_disconnecting = false;
        sink->RemoveLink(this, false);
        sink->RebuildLockChain();
        sink->LinkRemoved();
    }
    m_entries.clear();
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

TVokBasicPin* TVokSourcePin::GetLinkedPin(int index) const {
    return GetSink(index);
}

TVokBasicPin* TVokSourcePin::GetLinkDependency(int index) const {
    TVokReadLockSection section(const_cast<TVokSourcePin&>(*this));
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_entries[static_cast<size_t>(index)].m_dependency;
}

// Removing a function sink changes the upstream path, so every fed sink rebuilds its lock chain. A
// removed sink loses its entry, dependencies on it are cleared, and it is nulled in every running
// snapshot so Dispatch neither calls it nor releases its lock.
void TVokSourcePin::ObjectRemoved(TVokPinObject* object) {
    TVokStreamPin::ObjectRemoved(object);
    auto& functionSinks = m_functionSinks.m_pins;
    const auto removed = std::remove(functionSinks.begin(), functionSinks.end(), object);
    const bool dependencyRemoved = removed != functionSinks.end();
    functionSinks.erase(removed, functionSinks.end());
    if (dependencyRemoved) {
        // The lock chains of the sinks this source feeds reached upstream through the
        // destroyed pin.
        for (const TVokSinkPinEntry& entry : m_entries) {
            entry.m_sink->RebuildLockChain();
        }
    }
    if (auto* pin = dynamic_cast<TVokBasicPin*>(object); pin != nullptr && IndexOfSink(pin) >= 0) {
        RemoveLink(pin, false);
    }
    for (TVokSinkPinEntry& entry : m_entries) {
        if (entry.m_dependency == object) {
            entry.m_dependency = nullptr;
        }
    }
    for (TDispatchFrame* frame = m_frames; frame != nullptr; frame = frame->m_next) {
        for (size_t i = 0; i < frame->m_count; ++i) {
            if (frame->m_entries[i].m_sink == object) {
                frame->m_entries[i].m_sink = nullptr;
            }
        }
    }
}

// Every entry that depended on oldPin is moved to newPin; the order is left to the next Reorder.
void TVokSourcePin::ReplaceDependency(TVokBasicPin* oldPin, TVokBasicPin* newPin) {
    TVokGlobalWriteLockSection global;
    for (TVokSinkPinEntry& entry : m_entries) {
        if (entry.m_dependency == oldPin) {
            entry.m_dependency = newPin;
        }
    }
}

// Only dispatcher members are told, with a fresh operation flagged as a link change.
void TVokSourcePin::StateChanged() {
    if (m_dispatcher == nullptr) {
        return;
    }
    TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
    NotifyDispatcher(operation.Get(), {nfLinkChanged}, nullptr);
}
