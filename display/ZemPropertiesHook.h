#pragma once

// The way from a display to its property dialog. The dialogs live in a library above the
// displays, so a display cannot name them: the program (or a test) installs a hook that opens
// the right dialog, and `TZemDataDisplay::ShowProperties` calls it. GUI thread only.

#include <functional>

class TZemDataDisplay;

/// Opens the property dialog of `display` at tab `page` with item `selection` selected, and
/// returns when the dialog has closed.
using TZemPropertiesHook = std::function<void(TZemDataDisplay& display, int page, int selection)>;

/// Installs `hook` (empty: displays open no dialog) and returns the one installed before.
TZemPropertiesHook ZemSetPropertiesHook(TZemPropertiesHook hook);
