#pragma once

#include "editors/KipCommonPropertiesForm.h"

class TZemBasicWaterfall;
class TZemScope;

/// A scope's property dialog: the pages "Channels", "Marker Groups", "Cursors" and
/// "Cursor Links", in this order. The page `page` (clamped) is active and selects item
/// `selection`; the others select their first item.
class TZemScopePropertiesForm : public TKipCommonPropertiesForm {
  public:
    TZemScopePropertiesForm(TZemScope* scope, int selection, int page, QWidget* parent = nullptr);
};

/// A waterfall's property dialog: the one page "Marker Groups", which selects `selection` when
/// `page` is 0 (its first group otherwise). It adds and removes nothing.
class TZemWaterfallPropertiesForm : public TKipCommonPropertiesForm {
  public:
    TZemWaterfallPropertiesForm(TZemBasicWaterfall* waterfall, int selection, int page,
                                QWidget* parent = nullptr);
};

/// Opens the property dialog of `display` (a scope or a waterfall; nothing for other displays)
/// modally at `page` with `selection`: the pointer is taken as gone from the display and its
/// toolbar buttons are released, the dialog's right edge is placed 20 pixels inside the
/// display's right edge and its top 20 pixels below the display's top, and it is freed when it
/// closes.
void ZemShowPropertiesDialog(TZemDataDisplay& display, int page, int selection);

/// Installs `ZemShowPropertiesDialog` as the displays' properties hook (the program does this at
/// start-up).
void KipInstallPropertyDialogs();
