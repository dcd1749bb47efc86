/*
 * A sink pin holds at most one stream link to an upstream source, or membership in a state
 * dispatcher, and caches the type and handler that link uses. ConnectEx is where links are made:
 * it breaks the old link, has the source add an entry for this sink, caches the upstream type and
 * handler, sends a link notification, re-types the source's other entries and rebuilds the lock
 * chain. The lock chain is the ordered list of pins that Notify read-locks before it calls the
 * upstream handler. Queries take the global read lock; changes take the global write lock plus
 * group write holds.
 */
#include "pins/VokPin.h"

#include "pins/VokPinInternal.h"

#include <algorithm>

using detail::TGroupWriteHold;
using detail::TScopeExit;

namespace {

/// Bound on the lock-chain walk; the link rules keep the graph free of loops, this keeps a
/// broken invariant from recursing without end.
constexpr int kMaxChainDepth = 256;

} // namespace

// ---- TVokSinkPin -----------------------------------------------------------------------------

TVokSinkPin::TVokSinkPin(TVokComponent* owner) : TVokStreamPin(owner) {
}

TVokSinkPin::~TVokSinkPin() {
    BeforeDestruction();
}

TVokSourcePin* TVokSinkPin::GetSourcePin() const {
    TVokGlobalReadLockSection global;
    return m_source;
}

// Scans the source's stream types from last to first, skipping those the source's own QueryType
// rejects, and returns the source's link type if it is among them, else the last accepted one.
// Example: types [A, B, C], source accepts A and C, link type B: C is met first and kept, B is
// skipped, A is not B, so C is returned.
TVokGuid TVokSinkPin::UpstreamTypeWith(const TVokSourcePin* source) const {
    if (source == nullptr) {
        return kVokNullType;
    }
    const TVokGuid linkType = source->LinkTypeWith(this);
    TVokGuid nearest = kVokNullType;
    const auto& entries = source->GetStreamTypes().GetEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!source->QueryType(it->m_typeId)) {
            continue;
        }
        if (it->m_typeId == linkType) {
            return linkType;
        }
        if (nearest.IsNull()) {
            nearest = it->m_typeId;
        }
    }
    return nearest;
}

// True when the sink takes any type, declares no stream types, or finds a usable upstream type.
bool TVokSinkPin::CanReceiveFrom(const TVokSourcePin* source) const {
    return m_upstreamTypeFree || GetStreamTypes().GetCount() == 0 ||
           !UpstreamTypeWith(source).IsNull();
}

TVokGuid TVokSinkPin::GetUpstreamType() const {
    TVokGlobalReadLockSection global;
    return m_upstreamType;
}

// Takes no lock: callers such as ConnectEx already hold the global write lock.
void TVokSinkPin::UpdateUpstream() {
    m_upstreamType = UpstreamTypeWith(m_source);
    m_upstreamHandler = GetHandlerFor(m_upstreamType);
}

// Pins are read-locked in lock-chain order, farthest upstream first; `locked` counts only the
// holds actually taken, so an exception inside BeginRead releases just those.
TVokNotifyResults TVokSinkPin::Notify(TVokNotifyOperation* operation) {
    TVokGlobalReadLockSection global;
    size_t locked = 0;
    TScopeExit release([this, &locked] {
        for (size_t i = 0; i < locked; ++i) {
            m_lockChain[i]->EndRead();
        }
    });
    for (TVokPin* pin : m_lockChain) {
        pin->BeginRead();
        ++locked;
    }
    if (m_source == nullptr || !m_upstreamHandler.IsAssigned()) {
        return {};
    }
    // The handler is called with the source as the receiver, asking it for data of the cached
    // upstream type.
    return m_upstreamHandler(m_source, m_upstreamType, {nfLastReceiver}, operation);
}

// Null disconnects; another sink copies its source link; any other object goes to the base class.
void TVokSinkPin::Assign(const TVokPersistent* source) {
    if (source == nullptr) {
        Connect(nullptr);
        return;
    }
    const auto* other = dynamic_cast<const TVokSinkPin*>(source);
    if (other == nullptr) {
        TVokStreamPin::Assign(source);
        return;
    }
    Connect(other->GetSourcePin());
}

// Only clears this sink's own fields; the source's entry and the lock chain are handled by the
// caller, as BreakLink does.
void TVokSinkPin::RemoveLink(TVokBasicPin* pin, bool /*keepPlaceholder*/) {
    if (pin != nullptr && pin == m_source) {
        m_source = nullptr;
        m_upstreamHandler = {};
        m_upstreamType = kVokNullType;
    }
}

TVokBasicPin* TVokSinkPin::GetDependency(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    if (pin == nullptr || pin != m_source) {
        return nullptr;
    }
    // The dependency lives in the source's entry for this sink.
    return m_source->GetDependency(const_cast<TVokSinkPin*>(this));
}

TVokGuid TVokSinkPin::GetLinkType(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    if (pin != nullptr && pin == m_source) {
        return m_upstreamType;
    }
    // Pins other than the source count only when both share a dispatcher, then with their state
    // type.
    return IsInSameDispatcher(pin) ? GetStateTypeWith(pin) : kVokNullType;
}

bool TVokSinkPin::DependsOnRecursive(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    if (m_source == nullptr) {
        return false;
    }
    return pin == m_source || m_source->DependsOnRecursive(pin);
}

// A source must offer a type this sink receives and must not already depend on this sink, since
// that link would close a loop.
bool TVokSinkPin::CanConnectTo(TVokBasicPin* pin) const {
    if (pin == nullptr || pin == this || pin->IsDesigning() != IsDesigning()) {
        return false;
    }
    if (pin->GetPinKind() == vpkState) {
        return !GetStateType(pin).IsNull();
    }
    if (pin->IsPlaceholder()) {
        return true;
    }
    const auto* source = dynamic_cast<const TVokSourcePin*>(pin);
    return source != nullptr && source->CanSupply(this) && CanReceiveFrom(source) &&
           !source->DependsOnRecursive(const_cast<TVokSinkPin*>(this));
}

bool TVokSinkPin::IsTypeCompatible(TVokBasicPin* pin) const {
    if (pin == nullptr) {
        return false;
    }
    if (const auto* source = dynamic_cast<const TVokSourcePin*>(pin)) {
        return source->CanSupply(this);
    }
    return pin->GetPinKind() == vpkState && !GetStateType(pin).IsNull();
}

bool TVokSinkPin::IsConnected() const {
    TVokGlobalReadLockSection global;
    return m_source != nullptr || m_dispatcher != nullptr;
}

bool TVokSinkPin::IsConnectedTo(TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    return (pin != nullptr && pin == m_source) || IsInSameDispatcher(pin);
}

// Takes no lock itself; callers hold the global write lock. The lock chain is rebuilt after the
// fields are cleared, so it ends up empty, and LinkRemoved on the old source comes last.
void TVokSinkPin::BreakLink() {
    TVokSourcePin* old = m_source;
    if (old == nullptr) {
        return;
    }
    // The source goes first: a subclass may still serve this sink (a stop) before the entry
    // goes away.
    old->RemoveLink(this, false);
    RemoveLink(old, false);
    RebuildLockChain();
    old->LinkRemoved();
}

// Relinking to the current source changes nothing; null just breaks the link. Dispatcher
// membership is left first, because a sink cannot be in a dispatcher and linked to a source at
// once.
bool TVokSinkPin::ConnectEx(TVokBasicPin* pin, TVokBasicPin* dependency) {
    TVokGlobalWriteLockSection global;
    TGroupWriteHold self(*this);
    if (pin != nullptr && pin == m_source) {
        return true;
    }
    if (pin == nullptr) {
        BreakLink();
        return true;
    }
    if (!CanConnectTo(pin)) {
        return false;
    }
    if (m_dispatcher != nullptr) {
        Disconnect();
    }
    BreakLink();
    auto* source = dynamic_cast<TVokSourcePin*>(pin);
    // State pins and placeholders make the link from their own side.
    if (source == nullptr) {
        const bool linked = pin->Connect(this);
        RebuildLockChain();
        return linked;
    }
    // The source's group is write-held while its entry list changes.
    TGroupWriteHold sourceHold(*source);
    m_source = source;
    source->AddLink(this, dependency);
    UpdateUpstream();
    source->SendLinkNotificationTo(this);
    // Entries of another type are re-typed (a new link may change what the source offers) and
    // told again.
    const TVokGuid newType = source->LinkTypeWith(this);
    for (size_t i = 0; i < source->m_entries.size(); ++i) {
        if (source->m_entries[i].m_linkType == newType) {
            continue;
        }
        TVokSinkPin* other = source->m_entries[i].m_sink;
        const TVokGuid otherType = source->LinkTypeWith(other);
        const TVokLinkHandler otherHandler = source->GetHandlerFor(otherType);
        source->m_entries[i].m_linkType = otherType;
        source->m_entries[i].m_handler = otherHandler;
        source->SendLinkNotification(other, otherHandler);
        other->UpdateUpstream();
    }
    // Rebuilt last, after the source's entries and this sink's cached upstream are final.
    RebuildLockChain();
    return true;
}

// Leaves the dispatcher first, then ConnectEx with null breaks the stream link.
void TVokSinkPin::Disconnect() {
    TVokGlobalWriteLockSection global;
    TGroupWriteHold self(*this);
    LeaveDispatcher();
    ConnectEx(nullptr, nullptr);
}

int TVokSinkPin::GetLinkCount() const {
    TVokGlobalReadLockSection global;
    return m_source != nullptr ? 1 : 0;
}

// Only index 0 is valid, and only while a source is set; anything else throws out_of_range.
TVokBasicPin* TVokSinkPin::GetLinkedPin(int index) const {
    TVokGlobalReadLockSection global;
    if (index != 0 || m_source == nullptr) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_source;
}

TVokBasicPin* TVokSinkPin::GetLinkDependency(int index) const {
    return GetDependency(GetLinkedPin(index));
}

// Joining a different dispatcher that accepts this pin drops the stream link before the base class
// joins.
bool TVokSinkPin::JoinDispatcherEx(TVokStateDispatcher* dispatcher, TVokBasicPin* realPin) {
    TVokGlobalWriteLockSection global;
    if (dispatcher != nullptr && dispatcher != m_dispatcher && CanJoinDispatcher(dispatcher)) {
        BreakLink();
    }
    return TVokStreamPin::JoinDispatcherEx(dispatcher, realPin);
}

void TVokSinkPin::ObjectRemoved(TVokPinObject* object) {
    TVokStreamPin::ObjectRemoved(object);
    m_dependentSources.erase(
        std::remove(m_dependentSources.begin(), m_dependentSources.end(), object),
        m_dependentSources.end());
    if (object != nullptr && object == m_source) {
        Disconnect();
    }
}

void TVokSinkPin::RebuildLockChain() {
    RebuildLockChain(0);
}

// Sinks fed by sources that depend on this sink are rebuilt first, since their chains pass through
// this sink; depth stops runaway recursion.
void TVokSinkPin::RebuildLockChain(int depth) {
    if (depth > kMaxChainDepth) {
        return;
    }
    // Sinks downstream of a source that depends on this sink reach through it.
    for (TVokSourcePin* dependent : m_dependentSources) {
        for (const TVokSinkPinEntry& entry : dependent->m_entries) {
            entry.m_sink->RebuildLockChain(depth + 1);
        }
    }
    m_lockChain.clear();
    if (m_source == nullptr) {
        return;
    }
    // Walk upstream: every source and the sinks it depends on, each further dependency
    // starting a chain of its own.
    std::vector<std::vector<TVokPin*>> chains{{this}};
    // Each call appends the source, then each of its function sinks: the first continues the
    // current chain, every further one opens a new chain, and a linked dependency continues with
    // its own source.
    auto extend = [&chains](auto& self, size_t chain, TVokSourcePin* source, int level) -> void {
        chains[chain].push_back(source);
        if (level > kMaxChainDepth) {
            return;
        }
        bool first = true;
        for (TVokSinkPin* dependency : source->FunctionSinkPins().m_pins) {
            size_t current = chain;
            if (!first) {
                chains.emplace_back();
                current = chains.size() - 1;
            }
            first = false;
            chains[current].push_back(dependency);
            if (dependency->m_source != nullptr) {
                self(self, current, dependency->m_source, level + 1);
            }
        }
    };
    extend(extend, 0, m_source, 0);
    // Flatten, farthest upstream first: round by round, the last element of every chain, from
    // the last chain to the first.
    bool taken = true;
    while (taken) {
        taken = false;
        for (size_t chain = chains.size(); chain-- > 0;) {
            if (!chains[chain].empty()) {
                m_lockChain.push_back(chains[chain].back());
                chains[chain].pop_back();
                taken = true;
            }
        }
    }
}
