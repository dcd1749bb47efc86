/*
 * Keeps the ownership tree of components. A constructor appends the new component to its owner's
 * list, and a destructor first deletes its own children and then unlinks itself from its owner, so
 * an owner's list shrinks while the owner tears it down. Names are checked as identifiers and
 * against the owner's other direct children. The design flag spreads down the tree, while the root
 * walk climbs it. A recursive walk gathers one line for each component that counted data-path
 * failures.
 */
#include "pins/VokComponent.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool IsIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

} // namespace

bool IsValidComponentName(std::string_view name) {
    return !name.empty() && IsIdentifierStart(name.front()) &&
           std::all_of(name.begin() + 1, name.end(), IsIdentifierChar);
}

TVokComponent::TVokComponent(TVokComponent* owner) : m_owner(owner) {
    if (m_owner != nullptr) {
        m_owner->m_components.push_back(this);
    }
}

TVokComponent::~TVokComponent() {
    // Set before the children are deleted, so code run from their destructors can see through
    // IsDestroying that this owner is going away.
    m_state.Include(csDestroying);
    DestroyComponents();
    if (m_owner != nullptr) {
        auto& siblings = m_owner->m_components;
        // When the owner is inside its own DestroyComponents loop, this erase is what shrinks its
        // list and lets that loop advance.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TVokComponent::DestroyComponents() {
    // Each child's destructor erases it from m_components, so always take the current last.
    while (!m_components.empty()) {
        TVokComponent* child = m_components.back();
        // The child deletes its own children first, so a whole subtree goes depth-first, newest
        // child first at each level.
        delete child;
    }
}

const TVokClassInfo& TVokComponent::ClassInfo() {
    using T = TVokComponent;
    // A static local built on the first call; the base has no base class info and no factory, and
    // publishes only Name.
    static const TVokClassInfo info("TVokComponent", nullptr, nullptr,
                                    {TVokProp::String("Name", &T::GetName, &T::SetName, "")});
    return info;
}

void TVokComponent::SetName(const std::string& name) {
    // Returning early lets a component be renamed to its own name without meeting itself in the
    // duplicate check below.
    if (name == m_name) {
        return;
    }
    if (!name.empty() && !IsValidComponentName(name)) {
        throw std::invalid_argument("\"" + name + "\" is not a valid component name");
    }
    // Empty names skip both checks, so any number of siblings may stay unnamed. With a sibling
    // "Pin1", the name "Pin1" throws but "pin1" passes.
    if (!name.empty() && m_owner != nullptr && m_owner->FindComponent(name) != nullptr) {
        throw std::invalid_argument("A component named " + name + " already exists");
    }
    m_name = name;
}

TVokComponent* TVokComponent::GetComponent(int index) const {
    // Rejecting negative values here keeps them from turning into a huge size_t in the cast below.
    if (index < 0 || index >= GetComponentCount()) {
        throw std::out_of_range("Index out of range = " + std::to_string(index));
    }
    return m_components[static_cast<size_t>(index)];
}

TVokComponent* TVokComponent::FindComponent(std::string_view name) const {
    // Without this, two unnamed children would match each other by their empty names.
    if (name.empty()) {
        return nullptr;
    }
    for (TVokComponent* child : m_components) {
        if (child->m_name == name) {
            return child;
        }
    }
    return nullptr;
}

void TVokComponent::SetDesigning(bool designing) {
    if (designing) {
        m_state.Include(csDesigning);
    } else {
        m_state.Exclude(csDesigning);
    }
    // Recursion reaches every level of the subtree, not just the direct children.
    for (TVokComponent* child : m_components) {
        child->SetDesigning(designing);
    }
}

void TVokComponent::Loaded() {
    m_state.Exclude(csLoading);
}

TVokComponent* TVokComponent::GetRoot() const {
    const TVokComponent* current = this;
    // Ownership is a tree (an owner is set once, at construction), so this walk ends.
    while (current->m_owner != nullptr && !current->IsForm()) {
        current = current->m_owner;
    }
    return const_cast<TVokComponent*>(current);
}

const TVokClassInfo& TVokForm::ClassInfo() {
    // Names the base's class info as its base and adds no properties of its own, so Name comes
    // from the base; unlike the base, it has a factory.
    static const TVokClassInfo info("TVokForm", &TVokComponent::ClassInfo(),
                                    TVokClassInfo::FactoryOf<TVokForm>, {});
    return info;
}

namespace {

void AppendDataErrors(const TVokComponent& component, std::vector<std::string>& lines) {
    // A component with a zero count adds no line, but its children are still walked below.
    if (const uint64_t count = component.GetDataErrorCount(); count > 0) {
        const std::string& name = component.GetName();
        // An unnamed form with 3 failures gives "TVokForm: 3 data error(s), the first: …".
        lines.push_back((name.empty() ? component.GetClassInfo().GetClassName() : name) + ": " +
                        std::to_string(count) +
                        " data error(s), the first: " + component.GetFirstDataError());
    }
    // Pre-order: a component's line comes before its children's lines, and the children follow
    // insertion order.
    for (int i = 0; i < component.GetComponentCount(); ++i) {
        AppendDataErrors(*component.GetComponent(i), lines);
    }
}

} // namespace

std::vector<std::string> DescribeDataErrors(const TVokComponent& root) {
    std::vector<std::string> lines;
    AppendDataErrors(root, lines);
    return lines;
}
