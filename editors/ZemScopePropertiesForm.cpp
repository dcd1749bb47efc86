#include "editors/ZemScopePropertiesForm.h"

#include "display/ZemPropertiesHook.h"
#include "display/ZemScope.h"
#include "display/ZemToolBar.h"
#include "editors/ZemMarkerGroupsForm.h"
#include "editors/ZemScopeChannelForm.h"
#include "editors/ZemScopeCursorLinksForm.h"
#include "editors/ZemScopeCursorsForm.h"
#include "waterfall/ZemWaterfall.h"

#include <QEvent>
#include <QPoint>

#include <memory>

TZemScopePropertiesForm::TZemScopePropertiesForm(TZemScope* scope, int selection, int page,
                                                 QWidget* parent)
    : TKipCommonPropertiesForm(parent) {
    auto told = [&](int index) { return index == page ? selection : 0; };
    AddPage(new TZemScopeChannelForm(scope, told(0)));
    AddPage(new TZemScopeMerkerGroupsForm(scope, told(1)));
    AddPage(new TZemScopeCursorsForm(scope, told(2)));
    AddPage(new TZemScopeCursorLinksForm(scope, told(3)));
    SetActivePage(page);
}

TZemWaterfallPropertiesForm::TZemWaterfallPropertiesForm(TZemBasicWaterfall* waterfall,
                                                         int selection, int page, QWidget* parent)
    : TKipCommonPropertiesForm(parent) {
    AddPage(new TZemWaterfallMarkerGroupsForm(waterfall, page == 0 ? selection : 0));
    SetActivePage(page);
}

namespace {

/// Puts a dialog with its right edge at `corner`'s x (exclusive) and its top at `corner`'s y
/// right after it shows: its final size is known only then (the style polishes its controls
/// on showing). The frame the window system adds may come later still.
class TPlacement final : public QObject {
  public:
    TPlacement(QWidget* dialog, QPoint corner) : QObject(dialog), m_corner(corner) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            const QPoint corner = m_corner;
            QMetaObject::invokeMethod(
                dialog,
                [dialog, corner] {
                    dialog->move(corner.x() - dialog->frameGeometry().width(), corner.y());
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QPoint m_corner;
};

} // namespace

void ZemShowPropertiesDialog(TZemDataDisplay& display, int page, int selection) {
    QWidget* widget = display.GetExistingWidget();
    QWidget* parent = widget != nullptr ? widget->window() : nullptr;
    std::unique_ptr<TKipCommonPropertiesForm> dialog;
    if (auto* scope = dynamic_cast<TZemScope*>(&display)) {
        dialog = std::make_unique<TZemScopePropertiesForm>(scope, selection, page, parent);
    } else if (auto* waterfall = dynamic_cast<TZemBasicWaterfall*>(&display)) {
        dialog = std::make_unique<TZemWaterfallPropertiesForm>(waterfall, selection, page, parent);
    } else {
        return;
    }
    // The dialog takes the pointer: no leave or release will reach the display meanwhile.
    display.MouseLeft();
    if (TZemDisplayToolBar* toolBar = display.GetToolBar()) {
        toolBar->ReleaseButtons();
    }
    if (widget != nullptr) {
        dialog->installEventFilter(
            new TPlacement(dialog.get(), widget->mapToGlobal(QPoint(widget->width() - 20, 20))));
    }
    dialog->exec();
    display.RedrawDisplay();
}

void KipInstallPropertyDialogs() {
    ZemSetPropertiesHook(ZemShowPropertiesDialog);
}
