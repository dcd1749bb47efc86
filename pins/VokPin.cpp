/*
 * Lets a pin keep a table of stream types, each with an optional link handler. Resolving a type
 * falls back to RegistryDispatch, which forwards to the default dispatch registered for that type.
 * State-type lookups prefer the most recently added type that the other pin accepts.
 * NotifyDispatcher delivers an operation to the other members of the pin's state dispatcher and
 * marks the last receiver. Function sink lists record which sinks a source depends on, and they
 * rebuild the lock chains of the sinks the source feeds.
 */
#include "pins/VokPin.h"

#include "pins/VokStateDispatcher.h"

#include <algorithm>

// ---- TVokPin ---------------------------------------------------------------------------------

TVokPin::TVokPin(TVokComponent* owner) : m_owner(owner) {
}

void TVokPin::AddStreamType(const TVokGuid& typeId, TVokLinkHandler handler) {
    TVokWriteLockSection section(*this);
    // AddOrSet replaces the handler of a type already listed, so each type appears once.
    m_streamTypes.AddOrSet(typeId, handler);
}

void TVokPin::AddStreamTypeId(const TVokGuid& typeId) {
    // The pin itself is the context, and RegistryDispatch casts it back to TVokPin.
    AddStreamType(typeId, TVokLinkHandler{&TVokPin::RegistryDispatch, this});
}

TVokLinkHandler TVokPin::GetHandlerFor(const TVokGuid& typeId) const {
    // A null type yields an unassigned handler, so callers skip delivery.
    if (typeId.IsNull()) {
        return {};
    }
    const int index = m_streamTypes.IndexOf(typeId);
    if (index < 0) {
        return {};
    }
    const TVokLinkHandler& handler = m_streamTypes.GetHandler(index);
    if (handler.IsAssigned()) {
        return handler;
    }
    // A listed type without its own handler falls back to the registry; the const_cast is needed
    // because the context is a non-const pointer.
    return TVokLinkHandler{&TVokPin::RegistryDispatch, const_cast<TVokPin*>(this)};
}

TVokNotifyResults TVokPin::RegistryDispatch(void* context, TVokBasicPin* receiver,
                                            const TVokGuid& typeId, TVokNotifyFlags flags,
                                            TVokNotifyOperation* operation) {
    const TVokDefaultDispatch function =
        TVokStreamTypeRegistry::Instance().GetDefaultDispatch(typeId);
    // A type with no registered default dispatch delivers nothing and returns empty results.
    if (function == nullptr) {
        return {};
    }
    return function(static_cast<TVokPin*>(context), receiver, typeId, flags, operation);
}

TVokGuid TVokPin::GetStateType(TVokBasicPin* pin) const {
    if (pin == nullptr) {
        return kVokNullType;
    }
    const auto& entries = m_streamTypes.GetEntries();
    // The reverse walk makes the newest type win: with entries A then B, and a receiver that
    // accepts both, the result is B.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (pin->QueryType(it->m_typeId)) {
            return it->m_typeId;
        }
    }
    return kVokNullType;
}

TVokGuid TVokPin::GetDefaultStateType() const {
    const auto& entries = m_streamTypes.GetEntries();
    // Gives the same newest-first preference, without asking a receiver.
    return entries.empty() ? kVokNullType : entries.back().m_typeId;
}

TVokGuid TVokPin::GetStateTypeWith(TVokBasicPin* pin) const {
    return GetStateType(pin);
}

TVokNotifyResults TVokPin::NotifyDispatcher(TVokNotifyOperation* operation, TVokNotifyFlags flags,
                                            TVokBasicPin* target) {
    // The write lock stays held through every handler call below.
    TVokWriteLockSection section(*this);
    TVokStateDispatcher* dispatcher = m_dispatcher;
    if (dispatcher == nullptr) {
        return {};
    }
    // Members are copied first: a handler that makes a structural change (which the dispatching
    // thread may do) must not invalidate the walk.
    std::vector<TVokBasicPin*> members;
    members.reserve(static_cast<size_t>(dispatcher->GetPinCount()));
    for (int i = 0; i < dispatcher->GetPinCount(); ++i) {
        members.push_back(dispatcher->GetPin(i));
    }
    const size_t count = members.size();
    for (size_t i = 0; i < count; ++i) {
        TVokBasicPin* member = members[i];
        // A targeted send reaches only that member, which is always flagged as the last receiver.
        if (target != nullptr) {
            if (member != target) {
                continue;
            }
            flags.Include(nfLastReceiver);
        } else if (i + 1 == count || (i + 2 == count && members[count - 1] == this)) {
            flags.Include(nfLastReceiver);
        }
        if (member == this) {
            continue;
        }
        // A member that accepts none of this pin's types gets the null type and an unassigned
        // handler, so it is skipped.
        const TVokGuid stateType = GetStateTypeWith(member);
        const TVokLinkHandler handler = GetHandlerFor(stateType);
        // Only the sender's group is held: members of one dispatcher send to each other, so
        // locking the receiver as well would take two groups in both orders.
        if (handler.IsAssigned()) {
            handler(member, stateType, flags, operation);
        }
    }
    return {};
}

// ---- TVokStreamPin ---------------------------------------------------------------------------

void TVokStreamPin::CollectTypes(TVokPinTypeRestricted& list, TVokBasicPin* /*requester*/) const {
    // Copies unassigned handlers too; the requester does not affect the list.
    for (const TVokStreamTypeEntry& entry : GetStreamTypes().GetEntries()) {
        list.AddOrSet(entry.m_typeId, entry.m_handler);
    }
}

// ---- TVokFunctionSinkPinList -----------------------------------------------------------------

void TVokFunctionSinkPinList::Add(TVokSinkPin* sinkPin, bool shareLock) {
    if (sinkPin == nullptr) {
        throw std::invalid_argument("Cannot add a null sink pin to the function dependencies of " +
                                    m_source.GetFullName(true));
    }
    // Holds the global lock because the lists of both the source and the sink change.
    TVokGlobalWriteLockSection global;
    m_pins.push_back(sinkPin);
    // The sink keeps a back-reference to the source it feeds.
    sinkPin->m_dependentSources.push_back(&m_source);
    if (shareLock) {
        // The two pins are joined through LinkObjects only when asked for.
        TVokObject::LinkObjects(&m_source, sinkPin);
    }
    // The sinks fed by this source now reach further upstream.
    for (const TVokSinkPinEntry& entry : m_source.m_entries) {
        entry.m_sink->RebuildLockChain();
    }
}

bool TVokFunctionSinkPinList::Contains(const TVokBasicPin* pin) const {
    // Compares pointers, so only the same pin object matches.
    return std::find(m_pins.begin(), m_pins.end(), pin) != m_pins.end();
}
