/*
 * Implements a state pin whose links live in a shared dispatcher rather than in the pin. The link
 * count and the linked pins are read from m_dispatcher under the global read lock. Dependency and
 * link-type queries reduce to whether the other pin shares that dispatcher. Connection checks ask
 * one or both sides for a state type and refuse when it is null, while placeholders accept any pin
 * and are connected from their own side.
 */
#include "pins/VokPin.h"

#include "pins/VokStateDispatcher.h"

// ---- TVokStatePin ----------------------------------------------------------------------------

TVokStatePin::TVokStatePin(TVokComponent* owner) : TVokPin(owner) {
}

// BeforeDestruction runs here, in the derived destructor, while the object is still a TVokStatePin
// and before the base destructors run.
TVokStatePin::~TVokStatePin() {
    BeforeDestruction();
}

int TVokStatePin::GetStateLinkCount() const {
    TVokGlobalReadLockSection global;
    // A pin without a dispatcher has no links, so it reports 0 rather than failing.
    return m_dispatcher != nullptr ? m_dispatcher->GetPinCount() : 0;
}

TVokBasicPin* TVokStatePin::GetStateLinkedPin(int index) const {
    TVokGlobalReadLockSection global;
    if (m_dispatcher == nullptr) {
        // Without a dispatcher every index is out of range, which matches a count of 0; with one,
        // GetPin alone decides what an index is.
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_dispatcher->GetPin(index);
}

bool TVokStatePin::DependsOn(TVokBasicPin* pin) const {
    return IsInSameDispatcher(pin);
}

bool TVokStatePin::DependsOnRecursive(TVokBasicPin* pin) const {
    return IsInSameDispatcher(pin);
}

TVokGuid TVokStatePin::GetLinkType(TVokBasicPin* pin) const {
    return IsInSameDispatcher(pin) ? GetStateTypeWith(pin) : kVokNullType;
}

bool TVokStatePin::CanConnectTo(TVokBasicPin* pin) const {
    // Null, this pin itself and a pin in the other designing mode are refused before any type is
    // looked at.
    if (pin == nullptr || pin == this || pin->IsDesigning() != IsDesigning()) {
        return false;
    }
    if (pin->IsPlaceholder()) {
        return true;
    }
    switch (pin->GetPinKind()) {
    case vpkSource:
        // A source only needs a state type toward this pin and a sink only this pin's type toward
        // it; a state pin needs both directions.
        return !pin->GetStateType(const_cast<TVokStatePin*>(this)).IsNull();
    case vpkState:
        return !GetStateType(pin).IsNull() &&
               !pin->GetStateType(const_cast<TVokStatePin*>(this)).IsNull();
    case vpkSink:
        return !GetStateType(pin).IsNull();
    }
    return false;
}

bool TVokStatePin::IsTypeCompatible(TVokBasicPin* pin) const {
    return CanConnectTo(pin);
}

bool TVokStatePin::ConnectEx(TVokBasicPin* pin, TVokBasicPin* /*dependency*/) {
    if (pin != nullptr && pin->IsPlaceholder()) {
        // A placeholder is connected from its own side, so its Connect decides how the link is
        // made; every other pin goes through ConnectState, and the dependency argument is ignored.
        return pin->Connect(this);
    }
    return ConnectState(pin);
}
