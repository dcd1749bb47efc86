#include "display/ZemPropertiesHook.h"

#include "display/ZemDataDisplay.h"

#include <utility>

namespace {

TZemPropertiesHook& PropertiesHook() {
    static TZemPropertiesHook s_hook;
    return s_hook;
}

} // namespace

TZemPropertiesHook ZemSetPropertiesHook(TZemPropertiesHook hook) {
    return std::exchange(PropertiesHook(), std::move(hook));
}

void TZemDataDisplay::ShowProperties(int page, int selection) {
    // A copy: the dialog may install another hook while it is open.
    const TZemPropertiesHook hook = PropertiesHook();
    if (hook) {
        hook(*this, page, selection);
    }
}
