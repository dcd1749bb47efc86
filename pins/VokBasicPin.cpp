/*
 * Base pin behaviour: every pin is registered in a process-wide list guarded by a recursive mutex,
 * and each pin sits in at most one state dispatcher, held in m_dispatcher. Connecting either joins
 * the other pin's dispatcher or creates a new dispatcher for both. After that, StateChanged has
 * the source, or else each non-sink member, send a link-changed notification. Destruction
 * disconnects the pin, removes it from every pin list and the registry, and tells the remaining
 * pins and dispatchers. Most link and type queries here are defaults that return empty, false or
 * null, or throw out_of_range.
 */
#include "pins/VokPin.h"

#include "pins/VokComponent.h"
#include "pins/VokPinInternal.h"
#include "pins/VokPinList.h"
#include "pins/VokStateDispatcher.h"

#include <algorithm>

using detail::TGroupWriteHold;

namespace detail {

std::recursive_mutex& VokRegistryMutex() {
    // Never destroyed: pins with static storage may still leave the registry at exit.
    static auto* const s_mutex = new std::recursive_mutex();
    return *s_mutex;
}

} // namespace detail

namespace {

/// Every live pin, placeholders included; guarded by detail::VokRegistryMutex().
std::vector<TVokBasicPin*>& LivePins() {
    // Like the mutex, the list is heap-allocated and never freed, so pins destroyed during static
    // teardown can still remove themselves.
    static auto* const s_pins = new std::vector<TVokBasicPin*>();
    return *s_pins;
}

} // namespace

// ---- TVokPinObject ---------------------------------------------------------------------------

void TVokPinObject::ObjectRemoved(TVokPinObject* /*object*/) {
}
void TVokPinObject::ReplaceDependency(TVokBasicPin* /*oldPin*/, TVokBasicPin* /*newPin*/) {
}
void TVokPinObject::SetDependencyByName(TVokBasicPin* /*sink*/, const std::string& /*name*/) {
}
std::string TVokPinObject::GetDependencyName(TVokBasicPin* /*sink*/) const {
    return {};
}

// ---- TVokBasicPin ----------------------------------------------------------------------------

TVokBasicPin::TVokBasicPin() {
    std::lock_guard<std::recursive_mutex> lock(detail::VokRegistryMutex());
    // Each constructed pin is registered here and is removed from the list only in
    // BeforeDestruction.
    LivePins().push_back(this);
}

TVokBasicPin::~TVokBasicPin() {
    // m_destroyed makes a repeated call return at once, so if BeforeDestruction has already run,
    // this call does nothing.
    BeforeDestruction();
}

int64_t TVokBasicPin::LiveCount() {
    std::lock_guard<std::recursive_mutex> lock(detail::VokRegistryMutex());
    return static_cast<int64_t>(LivePins().size());
}

std::vector<TVokBasicPin*> TVokBasicPin::LivePinsSnapshot() {
    std::lock_guard<std::recursive_mutex> lock(detail::VokRegistryMutex());
    // A copy is returned, so callers can iterate it without holding the registry mutex.
    return LivePins();
}

void TVokBasicPin::BeforeDestruction() {
    if (m_destroyed) {
        return;
    }
    // The global write lock is held for the whole teardown, so the pin's dispatcher and list
    // membership cannot change partway through.
    TVokGlobalWriteLockSection global;
    m_destroyed = true;
    try {
        Disconnect();
    } catch (...) {
        // A receiver that fails while its link is broken must not keep a pin alive that its
        // owner is freeing; Disconnect has removed every link before passing the error on.
    }
    // Every list forgets the pin, also lists of other components that hold it without being
    // recorded as its containing list.
    for (TVokPinList* list : TVokPinList::LiveLists()) {
        list->PinDestroyed(this);
    }
    m_pinList = nullptr;
    std::vector<TVokBasicPin*> others;
    {
        std::lock_guard<std::recursive_mutex> lock(detail::VokRegistryMutex());
        std::vector<TVokBasicPin*>& pins = LivePins();
        pins.erase(std::remove(pins.begin(), pins.end(), this), pins.end());
        // The remaining pins are copied under the lock and notified from that copy. ObjectRemoved
        // callbacks that add or remove pins therefore do not change the vector being iterated.
        others = pins;
    }
    for (TVokBasicPin* pin : others) {
        pin->ObjectRemoved(this);
    }
    for (TVokStateDispatcher* dispatcher : TVokStateDispatcher::LiveDispatchers()) {
        dispatcher->ObjectRemoved(this);
    }
}

void TVokBasicPin::RemoveLink(TVokBasicPin* /*pin*/, bool /*keepPlaceholder*/) {
}
void TVokBasicPin::AddLink(TVokBasicPin* /*pin*/, TVokBasicPin* /*dependency*/) {
}
TVokBasicPin* TVokBasicPin::GetDependency(TVokBasicPin* /*pin*/) const {
    return nullptr;
}
bool TVokBasicPin::DependsOn(TVokBasicPin* /*pin*/) const {
    return false;
}
TVokGuid TVokBasicPin::GetLinkType(TVokBasicPin* /*pin*/) const {
    return kVokNullType;
}

TVokComponent* TVokBasicPin::GetRoot() const {
    TVokComponent* owner = GetOwner();
    return owner != nullptr ? owner->GetRoot() : nullptr;
}

std::string TVokBasicPin::GetRootName() const {
    if (const TVokComponent* root = GetRoot()) {
        return root->GetName();
    }
    const std::string name = GetFullIndexName(true);
    // Without a root component, the root name is the part of the full index name before the first
    // dot: "Rack.Pin1" gives "Rack", and a name with no dot is returned whole.
    return name.substr(0, name.find('.'));
}

bool TVokBasicPin::DependsOnRecursive(TVokBasicPin* /*pin*/) const {
    return false;
}

bool TVokBasicPin::CanConnectTo(TVokBasicPin* pin) const {
    // The pins must be different, in the same design mode, and at least one of them must be a
    // placeholder.
    return pin != nullptr && pin != this && pin->IsDesigning() == IsDesigning() &&
           (pin->IsPlaceholder() || IsPlaceholder());
}

bool TVokBasicPin::IsTypeCompatible(TVokBasicPin* /*pin*/) const {
    return false;
}

bool TVokBasicPin::IsConnected() const {
    return IsInDispatcher();
}

bool TVokBasicPin::IsInDispatcher() const {
    TVokGlobalReadLockSection global;
    return m_dispatcher != nullptr;
}

bool TVokBasicPin::IsConnectedTo(TVokBasicPin* pin) const {
    return IsInSameDispatcher(pin);
}

bool TVokBasicPin::IsDispatcher(const TVokStateDispatcher* dispatcher) const {
    TVokGlobalReadLockSection global;
    return dispatcher != nullptr && m_dispatcher == dispatcher;
}

bool TVokBasicPin::IsInSameDispatcher(const TVokBasicPin* pin) const {
    TVokGlobalReadLockSection global;
    return pin != nullptr && pin != this && m_dispatcher != nullptr &&
           pin->m_dispatcher == m_dispatcher;
}

TVokStateDispatcher* TVokBasicPin::GetDispatcher(int index) const {
    TVokGlobalReadLockSection global;
    // At most one dispatcher exists, so only index 0 is valid, and only while the pin is in a
    // dispatcher.
    if (index != 0 || m_dispatcher == nullptr) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_dispatcher;
}

bool TVokBasicPin::ConnectStateEx(TVokBasicPin* pin, TVokBasicPin* realPin) {
    if (pin == nullptr || pin == this) {
        return false;
    }
    TVokGlobalWriteLockSection global;
    if (!CanConnectTo(pin)) {
        return false;
    }
    TGroupWriteHold self(*this);
    // There are three cases. If this pin has a dispatcher, the other pin joins it. If only the
    // other pin has one, this pin joins it. If neither has one, a new dispatcher takes both pins.
    // Each path ends with StateChanged.
    if (TVokStateDispatcher* dispatcher = m_dispatcher) {
        const bool joined = pin->JoinDispatcherEx(dispatcher, realPin);
        StateChanged();
        return joined;
    }
    if (TVokStateDispatcher* dispatcher = pin->m_dispatcher) {
        const bool joined = JoinDispatcher(dispatcher);
        StateChanged();
        return joined;
    }
    // The new dispatcher is named uniquely from the root's name, or from GetRootName when there is
    // no root.
    TVokStateDispatcher* dispatcher = CreateDispatcher(GetRoot());
    m_dispatcher = dispatcher;
    pin->m_dispatcher = dispatcher;
    dispatcher->AddPin(this);
    dispatcher->AddPinEx(pin, realPin);
    StateChanged();
    return true;
}

bool TVokBasicPin::ConnectEx(TVokBasicPin* pin, TVokBasicPin* /*dependency*/) {
    // The base ignores the dependency and connects state only.
    if (pin == nullptr || !CanConnectTo(pin)) {
        return false;
    }
    return ConnectState(pin);
}

bool TVokBasicPin::CanConnectWithDependency(TVokBasicPin* pin, TVokBasicPin* dependency) const {
    // The base accepts no dependency, only a null one.
    return dependency == nullptr && CanConnectTo(pin);
}

void TVokBasicPin::Disconnect() {
    TVokGlobalWriteLockSection global;
    LeaveDispatcher();
}

void TVokBasicPin::LeaveDispatcher() {
    if (TVokStateDispatcher* dispatcher = m_dispatcher) {
        dispatcher->RemovePin(this); // clears m_dispatcher and may delete the dispatcher
        m_dispatcher = nullptr;
    }
}

TVokNotifyResults TVokBasicPin::Notify(TVokNotifyOperation* operation) {
    return NotifyDispatcher(operation, {}, nullptr);
}

bool TVokBasicPin::JoinNamedDispatcher(const std::string& name) {
    TVokGlobalWriteLockSection global;
    // An existing dispatcher is looked up by name and design mode, and one is created if none
    // exists. If the pin is already in it, the call returns true without leaving or notifying.
    TVokStateDispatcher* dispatcher = TVokStateDispatcher::Find(name, IsDesigning());
    if (dispatcher == nullptr) {
        dispatcher = CreateNamedDispatcher(name, IsDesigning());
    }
    if (dispatcher == m_dispatcher) {
        return true;
    }
    LeaveDispatcher();
    m_dispatcher = dispatcher;
    dispatcher->AddPin(this);
    StateChanged();
    return true;
}

TVokBasicPin* TVokBasicPin::GetLinkedPin(int index) const {
    throw std::out_of_range("Index out of range = " + std::to_string(index));
}

TVokBasicPin* TVokBasicPin::GetLinkDependency(int index) const {
    throw std::out_of_range("Index out of range = " + std::to_string(index));
}

bool TVokBasicPin::JoinDispatcherEx(TVokStateDispatcher* dispatcher, TVokBasicPin* realPin) {
    TVokGlobalWriteLockSection global;
    TGroupWriteHold self(*this);
    // Joining the current dispatcher again returns false. Otherwise the old dispatcher is left
    // before the new one is checked, so a refused join leaves the pin in no dispatcher.
    if (dispatcher == m_dispatcher) {
        return false;
    }
    if (m_dispatcher != nullptr) {
        Disconnect();
    }
    if (dispatcher == nullptr || !CanJoinDispatcher(dispatcher)) {
        return false;
    }
    dispatcher->AddPinEx(this, realPin);
    m_dispatcher = dispatcher;
    StateChanged();
    return true;
}

bool TVokBasicPin::CanJoinDispatcher(TVokStateDispatcher* dispatcher) const {
    if (dispatcher == nullptr) {
        return false;
    }
    TVokGlobalReadLockSection global;
    // A sink is checked only against the members that are not sinks; every other kind is checked
    // against all members.
    const bool skipSinks = GetPinKind() == vpkSink;
    for (int i = 0; i < dispatcher->GetPinCount(); ++i) {
        TVokBasicPin* member = dispatcher->GetPin(i);
        if (member == this || (skipSinks && member->GetPinKind() == vpkSink)) {
            continue;
        }
        if (!CanConnectTo(member)) {
            return false;
        }
    }
    return true;
}

TVokStateDispatcher* TVokBasicPin::CreateDispatcher(TVokComponent* root) {
    const std::string rootName = root != nullptr ? root->GetName() : GetRootName();
    return CreateNamedDispatcher(TVokStateDispatcher::UniqueName(rootName, IsDesigning()),
                                 IsDesigning());
}

TVokStateDispatcher* TVokBasicPin::CreateNamedDispatcher(const std::string& name, bool designing) {
    return new TVokStateDispatcher(name, designing);
}

bool TVokBasicPin::IsDesigning() const {
    const TVokComponent* owner = GetOwner();
    return owner != nullptr && owner->IsDesigning();
}

TVokGuid TVokBasicPin::GetStateType(TVokBasicPin* /*pin*/) const {
    return kVokNullType;
}

TVokNotifyResults TVokBasicPin::NotifyDispatcher(TVokNotifyOperation* /*operation*/,
                                                 TVokNotifyFlags /*flags*/,
                                                 TVokBasicPin* /*target*/) {
    return {};
}

void TVokBasicPin::StateChanged() {
    TVokGlobalWriteLockSection global;
    TVokStateDispatcher* dispatcher = m_dispatcher;
    if (dispatcher == nullptr) {
        return;
    }
    TGroupWriteHold dispatcherHold(*dispatcher);
    // The members are copied first, so a member that leaves during notification does not change
    // the loop's bounds.
    std::vector<TVokBasicPin*> members;
    for (int i = 0; i < dispatcher->GetPinCount(); ++i) {
        members.push_back(dispatcher->GetPin(i));
    }
    const TVokNotifyFlags flags{nfLinkChanged};
    auto synchronise = [&](TVokBasicPin* sender, TVokBasicPin* target) {
        TRef<TVokNotifyOperation> operation = MakeRef<TVokNotifyOperation>();
        sender->NotifyDispatcher(operation.Get(), flags, target);
    };
    auto source = std::find_if(members.begin(), members.end(),
                               [](TVokBasicPin* pin) { return pin->GetPinKind() == vpkSource; });
    // If there is a source, only the source sends, with this pin as the target, or a null target
    // when the source is this pin. For members {S source, A sink}, A joining makes S send to A.
    // With no source, each non-sink member sends.
    if (source != members.end()) {
        synchronise(*source, *source == this ? nullptr : this);
        return;
    }
    for (TVokBasicPin* member : members) {
        if (member->GetPinKind() == vpkSink) {
            continue;
        }
        synchronise(member, member == this ? nullptr : this);
    }
}

bool TVokBasicPin::QueryType(const TVokGuid& /*typeId*/) const {
    return false;
}

TVokNotifyResults TVokBasicPin::Receive(const TVokGuid& /*typeId*/,
                                        TVokNotifyOperation* /*operation*/,
                                        TVokNotifyFlags /*flags*/) {
    return {};
}

// ---- start-up --------------------------------------------------------------------------------

void VokInitializeFramework() {
    // Calling each accessor creates its singleton now, at start-up, instead of on first use.
    TVokGlobalLockObject::Instance();
    detail::VokRegistryMutex();
    LivePins();
    TVokStateDispatcher::LiveCount();
    TVokStreamTypeRegistry::Instance();
}
