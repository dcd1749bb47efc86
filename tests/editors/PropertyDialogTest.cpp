// The property dialogs driven as a user drives them, with keys and clicks: Escape in a text box,
// the number boxes' rules, adding and removing cursors and cursor links, the channel-link panel,
// opening from the toolbar and the legend, the placeholder menus, the pen editor's keys, and the
// colour and font dialogs (behind their hooks).

#include "EditorsTestSupport.h"

#include "display/ZemLegend.h"
#include "display/ZemScopeItems.h"
#include "display/ZemToolBar.h"
#include "editors/ZemMarkerGroupsForm.h"
#include "editors/ZemPenBrushForms.h"
#include "editors/ZemScopeChannelForm.h"
#include "editors/ZemScopeCursorLinksForm.h"
#include "editors/ZemScopeCursorsForm.h"
#include "editors/ZemScopePropertiesForm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace editorstest;
using scopetest::TScopeRig;
using waterfalltest::TWaterfallRig;

namespace {

/// Shows `dialog` and makes it the active window, so keys and focus behave as on a desktop.
void ShowActive(QDialog& dialog) {
    // Showing alone does not make the dialog the active window, and focus and key handling in
    // these tests depend on it being active, so the helper waits up to 5 s for that. A failed
    // ASSERT here ends only this helper; the calling test goes on and reports the failure.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5000));
}

// Matches the full button text, mnemonic ampersand included, so callers pass "&Color..." rather
// than "Color...". The first match in findChildren order is returned. With no match it records a
// non-fatal failure and returns nullptr.
QPushButton* ButtonOf(const QWidget& page, const char* text) {
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

// Index is the cursor's position in the scope's cursor collection, which is also its row on the
// Cursors page.
TZemDisplayCursor* CursorOf(TZemScope& scope, int index) {
    return scope.GetCursors()->GetCursor(index);
}

} // namespace

// Escape works in two steps. The first undoes the typing in the box and keeps the dialog open. The
// second closes the dialog, and it counts as an accept, not a cancel.
TEST(PropertyDialog, EscapeRestoresATypedNameAndASecondEscapeCloses) {
    TScopeRig rig(1);
    TZemScopePropertiesForm dialog(&rig.Scope(), 0, 0);
    ShowActive(dialog);
    auto* page = static_cast<TZemScopeChannelForm*>(dialog.GetPage(0));
    TKipTextBox* name = page->GetNameBox();
    const std::string original = rig.Channel(0).GetName();
    name->setFocus();
    // The expected text shows the typed letters land after the existing name: focusing the box
    // does not select the name, so nothing is replaced.
    QTest::keyClicks(name, "xyz");
    EXPECT_EQ(name->text().toStdString(), original + "xyz");
    EXPECT_FALSE(dialog.IsOkDefault()) << "typing takes the default from OK";

    // This first Escape puts back the text the box held before typing and selects all of it. It
    // gives the default back to OK, and the channel still holds its original name.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(name->text().toStdString(), original);
    EXPECT_EQ(name->selectedText().toStdString(), original);
    EXPECT_TRUE(dialog.IsOkDefault());
    EXPECT_EQ(rig.Channel(0).GetName(), original);

    // With OK the default again and nothing left to undo, Escape now closes the dialog. The result
    // shows it as Accepted, so Escape here does not reject.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Return ends the edit. It writes the name both to the channel and to the page's list entry, and
// gives the default back to OK, while the dialog stays open.
TEST(PropertyDialog, EnterInTheNameBoxWritesItWithoutClosing) {
    TScopeRig rig(1);
    TZemScopePropertiesForm dialog(&rig.Scope(), 0, 0);
    ShowActive(dialog);
    auto* page = static_cast<TZemScopeChannelForm*>(dialog.GetPage(0));
    page->GetNameBox()->setFocus();
    // Selecting all first makes the typed "Left" replace the old name instead of being added to
    // it.
    page->GetNameBox()->selectAll();
    QTest::keyClicks(page->GetNameBox(), "Left");
    QTest::keyClick(page->GetNameBox(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rig.Channel(0).GetName(), "Left");
    EXPECT_EQ(page->GetList()->item(0)->text().toStdString(), "Left");
    EXPECT_TRUE(dialog.IsOkDefault());
}

// One keyboard or mouse scenario on the channel width box, with the text and width it must leave
// behind.
struct TNumberCase {
    const char* m_name;
    std::function<void(TKipTextBox*)> m_act;
    const char* m_text; ///< the box afterwards
    int m_width;        ///< the channel's width afterwards
};

class NumberBoxTest : public testing::TestWithParam<TNumberCase> {};

// Each case starts from width 7, so a refused input shows up as 7 still being there. The box is
// the edit inside the width number box; the up button belongs to that number box.
TEST_P(NumberBoxTest, KeepsDigitsOnlyAndWritesAClampedValue) {
    TScopeRig rig(1);
    rig.Channel(0).SetWidth(7);
    TZemScopePropertiesForm dialog(&rig.Scope(), 0, 0);
    ShowActive(dialog);
    TKipTextBox* box =
        static_cast<TZemScopeChannelForm*>(dialog.GetPage(0))->GetWidthBox()->GetEdit();
    box->setFocus();
    // The case's keys or clicks act on the box; both the box text and the written width are
    // checked afterwards.
    GetParam().m_act(box);
    EXPECT_EQ(box->text().toStdString(), GetParam().m_text);
    EXPECT_EQ(rig.Channel(0).GetWidth(), GetParam().m_width);
}

// Worked cases. Pasting "12a" keeps "12". Deleting everything leaves an empty box but writes width
// 1. Typing "x " is refused and 7 stays. Eleven nines stay in the box while the width saturates at
// 500 instead of overflowing an int. Clicking up twice from 499 gives 500 and then stays at 500.
INSTANTIATE_TEST_SUITE_P(
    Keys, NumberBoxTest,
    testing::Values(TNumberCase{"PastedTextKeepsItsDigits",
                                [](TKipTextBox* box) {
                                    // Pasting goes through the real clipboard, so filtering of
                                    // non-digits is tested on pasted text, not only on typed keys.
                                    QGuiApplication::clipboard()->setText("12a");
                                    box->selectAll();
                                    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                                },
                                "12", 12},
                    TNumberCase{"AnEmptyBoxCountsAsOne",
                                [](TKipTextBox* box) {
                                    // Selecting all before Backspace clears the whole box in one
                                    // key.
                                    box->selectAll();
                                    QTest::keyClick(box, Qt::Key_Backspace);
                                },
                                "", 1},
                    TNumberCase{"ALetterIsRefused",
                                [](TKipTextBox* box) { QTest::keyClicks(box, "x "); }, "7", 7},
                    TNumberCase{"ALongDigitStringSaturatesAt500",
                                [](TKipTextBox* box) {
                                    // Selecting all first makes the eleven digits replace the 7
                                    // instead of following it.
                                    box->selectAll();
                                    QTest::keyClicks(box, "99999999999");
                                },
                                "99999999999", 500},
                    TNumberCase{"TheUpButtonStepsAndStopsAt500",
                                [](TKipTextBox* box) {
                                    // setText puts the box at 499, so the first click reaches the
                                    // 500 ceiling and the second must not pass it.
                                    box->setText("499");
                                    // The edit's parent widget is the number box that owns the up
                                    // and down buttons; the cast relies on that nesting.
                                    auto* number = static_cast<TKipNumberBox*>(box->parentWidget());
                                    QTest::mouseClick(number->GetUpButton(), Qt::LeftButton);
                                    QTest::mouseClick(number->GetUpButton(), Qt::LeftButton);
                                },
                                "500", 500}),
    [](const testing::TestParamInfo<TNumberCase>& info) { return std::string(info.param.m_name); });

// The dialog's Add and Remove buttons act on the current page. Opened at page 3 (Cursor Links)
// with one cursor, Add is disabled because a link needs two cursors. Adding the second cursor on
// page 2 enables it. The new link is named "Link1", is flagged as added in this dialog, and can be
// removed.
TEST(PropertyDialog, CursorLinksOfferAddOnlyWithTwoCursors) {
    TScopeRig rig(1);
    TZemScope& scope = rig.Scope();
    scope.GetCursors()->Add();
    TZemScopePropertiesForm dialog(&scope, 0, 3);
    ShowActive(dialog);
    EXPECT_FALSE(dialog.GetAddButton()->isEnabled());

    dialog.GetPageControl()->setCurrentIndex(2);
    ASSERT_TRUE(dialog.GetAddButton()->isEnabled());
    QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
    EXPECT_EQ(scope.GetCursors()->GetCount(), 2);

    dialog.GetPageControl()->setCurrentIndex(3);
    ASSERT_TRUE(dialog.GetAddButton()->isEnabled());
    QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
    ASSERT_EQ(scope.GetCursorLinks()->GetCount(), 1);
    EXPECT_EQ(scope.GetCursorLinks()->GetLink(0)->GetName(), "Link1");
    EXPECT_TRUE(scope.GetCursorLinks()->GetLink(0)->GetAddedHere());
    EXPECT_TRUE(dialog.GetRemoveButton()->isEnabled());
    EXPECT_TRUE(dialog.GetPage(3)->isEnabled());
}

// The two cursors created before the dialog count as the description's own, so Remove refuses
// them. Trace: adding two more gives 4 cursors and selects row 3. Removing row 2 ("Cursor3") moves
// "Cursor4" to index 2, and row 2 stays selected. Removing it too leaves 2 cursors. The selection
// then steps back to row 1, and Remove turns off.
TEST(PropertyDialog, RemoveTakesOnlyCursorsAddedHereAndSelectsTheNeighbour) {
    TScopeRig rig(1);
    TZemScope& scope = rig.Scope();
    scope.GetCursors()->Add(); // "Cursor1" and "Cursor2": as a form description holds them
    scope.GetCursors()->Add();
    TZemScopePropertiesForm dialog(&scope, 0, 2);
    ShowActive(dialog);
    QListWidget* list = dialog.GetPage(2)->GetList();
    EXPECT_FALSE(dialog.GetRemoveButton()->isEnabled());
    QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
    ASSERT_EQ(scope.GetCursors()->GetCount(), 4);
    EXPECT_EQ(list->currentRow(), 3);

    list->setCurrentRow(2);
    ASSERT_TRUE(dialog.GetRemoveButton()->isEnabled());
    QTest::mouseClick(dialog.GetRemoveButton(), Qt::LeftButton);
    ASSERT_EQ(scope.GetCursors()->GetCount(), 3);
    EXPECT_EQ(CursorOf(scope, 2)->GetName(), "Cursor4");
    EXPECT_EQ(list->currentRow(), 2) << "the entry now at the same index";
    QTest::mouseClick(dialog.GetRemoveButton(), Qt::LeftButton);
    ASSERT_EQ(scope.GetCursors()->GetCount(), 2);
    EXPECT_EQ(list->currentRow(), 1) << "the last went: the one before";
    EXPECT_FALSE(dialog.GetRemoveButton()->isEnabled());
    // Calling the page's RemoveItem directly, past the disabled button, still keeps the
    // description's cursor: the page itself applies the rule, not only the button state.
    dialog.GetPage(2)->RemoveItem();
    EXPECT_EQ(scope.GetCursors()->GetCount(), 2) << "a cursor of the description stays";
    EXPECT_EQ(list->count(), 2);
}

// The cursor's channel list has one checkable row per scope channel. Checking a row creates a
// channel link for that channel and shows a link panel bound to it. Unchecking deletes the link
// and hides the panel. The panel shows only while the selected row is checked.
TEST(PropertyDialog, ACursorsChannelChecksMakeAndFreeItsLinksAndTheLinkPanel) {
    TScopeRig rig(2);
    TZemScope& scope = rig.Scope();
    scope.GetCursors()->Add();
    TZemScopePropertiesForm dialog(&scope, 0, 2);
    ShowActive(dialog);
    auto* page = static_cast<TZemScopeCursorsForm*>(dialog.GetPage(2));
    QListWidget* channels = page->GetChannelList();
    ASSERT_EQ(channels->count(), 2);
    EXPECT_EQ(page->GetLinkPanel(), nullptr);

    // Only the check state is set here, with no separate selection step, yet the link and its
    // panel appear.
    channels->item(1)->setCheckState(Qt::Checked);
    TZemDisplayChannelLinks* links = CursorOf(scope, 0)->GetChannels();
    ASSERT_EQ(links->GetCount(), 1);
    EXPECT_EQ(links->GetLink(0)->GetChannel(), scope.GetChannel(1));
    ASSERT_NE(page->GetLinkPanel(), nullptr);
    EXPECT_EQ(page->GetLinkPanel()->GetLink(), links->GetLink(0));
    TKipTextBox* size = page->GetLinkPanel()->GetSizeBox()->GetEdit();
    size->selectAll();
    QTest::keyClicks(size, "7");
    EXPECT_EQ(links->GetLink(0)->GetSize(), 7U);
    // Clearing the box writes 3, not 0; the size box's empty value differs from the width box's,
    // where empty means 1.
    size->clear();
    EXPECT_EQ(links->GetLink(0)->GetSize(), 3U) << "an empty size box counts as 3";

    channels->setCurrentRow(0);
    EXPECT_EQ(page->GetLinkPanel(), nullptr) << "no checked channel is selected";
    channels->setCurrentRow(1);
    ASSERT_NE(page->GetLinkPanel(), nullptr);
    channels->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(links->GetCount(), 0);
    EXPECT_EQ(page->GetLinkPanel(), nullptr);
}

// One way to open the properties: by the toolbar's wrench or a legend item's button, on a scope or
// a waterfall. It also holds the page and row the dialog must open at.
struct TOpenCase {
    const char* m_name;
    bool m_waterfall;
    int m_legendGroup; ///< −1: the toolbar's wrench
    int m_legendItem;
    const char* m_page; ///< the active page's caption
    int m_row;          ///< its selected entry
};

class OpenPropertiesTest : public testing::TestWithParam<TOpenCase> {};

// Clicking the display must call the properties hook. Installing ZemShowPropertiesDialog as that
// hook for the test's lifetime makes the click open the real modal dialog; the previous hook
// returns when the scope ends.
TEST_P(OpenPropertiesTest, OpensAtTheClickedPageAndItemBesideTheDisplay) {
    const TOpenCase& test = GetParam();
    THookScope<TZemPropertiesHook> hook(ZemSetPropertiesHook, ZemShowPropertiesDialog);
    TScopeRig scopeRig(1);
    TWaterfallRig waterfallRig;
    TZemDataDisplay* display = nullptr;
    TZemLegendView* legend = nullptr;
    // Only the chosen display is set up. The waterfall gets two marker groups so legend item 1
    // exists. The scope gets three cursors so cursor item 2 exists.
    if (test.m_waterfall) {
        TZemWaterfall& waterfall = waterfallRig.Waterfall();
        waterfall.GetMarkerGroups()->Add();
        waterfall.GetMarkerGroups()->Add();
        display = &waterfall;
        legend = waterfall.GetLegend();
    } else {
        TZemScope& scope = scopeRig.Scope();
        for (int index = 0; index < 3; ++index) {
            scope.GetCursors()->Add();
        }
        display = &scope;
        legend = scope.GetLegend();
    }
    QWidget* widget = display->GetWidget();
    // Sizing the widget to the display's own width and height gives the legend and toolbar the
    // layout their button rects are computed for.
    widget->resize(display->GetWidth(), display->GetHeight());
    widget->move(40, 30);
    widget->show();
    // Rects are read only after the first render, so they come from a laid-out display.
    ASSERT_TRUE(QTest::qWaitFor([&] { return display->GetRenderCount() > 0; }, 5000));

    QPoint click;
    if (test.m_legendGroup >= 0) {
        const TZemRect item = legend->GetItemButtonRect(test.m_legendGroup, test.m_legendItem);
        ASSERT_FALSE(item.IsEmpty());
        // The click lands 6 px inside the item button's left edge, at its vertical middle. It must
        // fall inside that button, which the non-empty rect check guards.
        click = QPoint(item.m_left + 6, (item.m_top + item.m_bottom) / 2);
    } else {
        // The buttons are updated first so the wrench's rect is current; the click lands 8 px
        // inside its top-left corner.
        display->GetToolBar()->UpdateButtons();
        const TZemRect wrench =
            display->GetToolBar()->GetButtonRect(TZemScopeToolBar::kWrenchButton);
        click = QPoint(wrench.m_left + 8, wrench.m_top + 8);
    }
    QTest::mouseMove(widget, click);
    // The click runs the dialog modally and does not return until it closes. The checks therefore
    // run from WithModalDialog's polling timer while the dialog is open, and the dialog is then
    // closed with OK.
    WithModalDialog([&] { QTest::mouseClick(widget, Qt::LeftButton, {}, click); },
                    [&](QDialog& shown) {
                        auto* frame = dynamic_cast<TKipCommonPropertiesForm*>(&shown);
                        ASSERT_NE(frame, nullptr);
                        TZemPropertyPageForm* page = frame->GetActivePage();
                        EXPECT_EQ(page->GetCaption().toStdString(), test.m_page);
                        EXPECT_EQ(page->GetList()->currentRow(), test.m_row);
                        // Every page other than the active one selects its first entry, or no
                        // entry (-1) when its list is empty.
                        for (int index = 0; index < frame->GetPageCount(); ++index) {
                            if (frame->GetPage(index) != page) {
                                EXPECT_EQ(frame->GetPage(index)->GetList()->currentRow(),
                                          frame->GetPage(index)->GetList()->count() > 0 ? 0 : -1);
                            }
                        }
                        // Right edge 20 pixels inside the display's, top 20 pixels below its top.
                        const QPoint corner = widget->mapToGlobal(QPoint(widget->width() - 20, 20));
                        // The window system's frame (unknown before showing) may shift it.
                        const QRect placed = shown.frameGeometry();
                        // The dialog's right edge should sit 20 px left of the display's right
                        // edge, and its top 20 px below the display's top. The horizontal
                        // tolerance is the frame's extra width, and the vertical one its extra
                        // height, since a window manager's frame can shift the placement.
                        const int margins = placed.width() - shown.width();
                        EXPECT_NEAR(placed.x() + placed.width(), corner.x(), margins);
                        EXPECT_NEAR(placed.y(), corner.y(), placed.height() - shown.height());
                    });
}

// Expected openings: the scope's wrench opens Channels at row 0, and its legend group 2 item 2
// opens Cursors at row 2. The waterfall's wrench opens Marker Groups at row 0, and its legend
// group 0 item 1 opens Marker Groups at row 1.
INSTANTIATE_TEST_SUITE_P(
    From, OpenPropertiesTest,
    testing::Values(TOpenCase{"ScopeWrench", false, -1, 0, "Channels", 0},
                    TOpenCase{"ScopeLegendCursor2", false, 2, 2, "Cursors", 2},
                    TOpenCase{"WaterfallWrench", true, -1, 0, "Marker Groups", 0},
                    TOpenCase{"WaterfallLegendGroup1", true, 0, 1, "Marker Groups", 1}),
    [](const testing::TestParamInfo<TOpenCase>& info) { return std::string(info.param.m_name); });

// One placeholder menu item applied to a label box: the box's text before, an optional selection,
// and the text expected both in the box and written to the item.
struct TMenuCase {
    const char* m_name;
    bool m_waterfall; ///< the waterfall's Marker Groups page, else the scope's Cursor Links
    const char* m_item;
    const char* m_before;
    int m_selectionStart; ///< −1: the caret at the end
    int m_selectionLength;
    const char* m_after;
};

class LabelMenuTest : public testing::TestWithParam<TMenuCase> {};

// Each case builds the item whose label box is checked: a marker group on the waterfall, or a
// cursor link between two cursors on the scope. Written reads the label text back from that item,
// so the test checks that the menu writes through as well as editing the box.
TEST_P(LabelMenuTest, InsertsItsPlaceholderAtTheCaretAndWritesTheLabel) {
    const TMenuCase& test = GetParam();
    TScopeRig scopeRig(1);
    TWaterfallRig waterfallRig;
    std::unique_ptr<TKipCommonPropertiesForm> dialog;
    std::function<std::string()> written;
    if (test.m_waterfall) {
        TZemWaterfall& waterfall = waterfallRig.Waterfall();
        auto* group = static_cast<TZemDisplayMarkerGroup*>(waterfall.GetMarkerGroups()->Add());
        dialog = std::make_unique<TZemWaterfallPropertiesForm>(&waterfall, 0, 0);
        written = [group] { return group->GetLabels()->GetText(); };
    } else {
        TZemScope& scope = scopeRig.Scope();
        scope.GetCursors()->Add();
        scope.GetCursors()->Add();
        auto* link = static_cast<TZemDisplayCursorLink*>(scope.GetCursorLinks()->Add());
        dialog = std::make_unique<TZemScopePropertiesForm>(&scope, 0, 3);
        written = [link] { return link->GetMeasurementLine()->GetMeasurementLabel()->GetText(); };
    }
    ShowActive(*dialog);
    TKipLabelBox* box = dialog->GetActivePage()->findChild<TKipLabelBox*>();
    ASSERT_NE(box, nullptr);
    // setText leaves the caret at the end, so a selection start of -1 simply skips setSelection
    // and the placeholder goes there.
    box->GetEdit()->setText(test.m_before);
    if (test.m_selectionStart >= 0) {
        box->GetEdit()->setSelection(test.m_selectionStart, test.m_selectionLength);
    }
    QAction* chosen = nullptr;
    for (QAction* action : box->GetMenu()->actions()) {
        // Actions are compared by their exact text; if several matched, the last one would be
        // triggered.
        chosen = action->text() == test.m_item ? action : chosen;
    }
    ASSERT_NE(chosen, nullptr) << test.m_item;
    chosen->trigger();
    EXPECT_EQ(box->GetEdit()->text().toStdString(), test.m_after);
    EXPECT_EQ(written(), test.m_after);
}

// Worked cases: Level gives "%Z", Default gives "%D", and Value gives "%V", each inserted at the
// caret. The "%" item inserts "%%". In "x abc y", selecting from 2 with length 3 covers "abc", and
// that "%%" replaces it to give "x %% y".
INSTANTIATE_TEST_SUITE_P(
    Items, LabelMenuTest,
    testing::Values(TMenuCase{"LevelIntoAnEmptyBox", true, "Level", "", -1, 0, "%Z"},
                    TMenuCase{"PercentOverASelection", true, "%", "x abc y", 2, 3, "x %% y"},
                    TMenuCase{"DefaultAtTheEnd", true, "Default", "at ", -1, 0, "at %D"},
                    TMenuCase{"CursorLinkValue", false, "Value", "d = ", -1, 0, "d = %V"},
                    TMenuCase{"CursorLinkPercent", false, "%", "%V ", -1, 0, "%V %%"}),
    [](const testing::TestParamInfo<TMenuCase>& info) { return std::string(info.param.m_name); });

TEST(PropertyDialog, ChoosingHLineWritesTheShapeAndRepaintsTheWaterfall) {
    TWaterfallRig rig;
    TZemWaterfall& waterfall = rig.Waterfall();
    auto* group = static_cast<TZemDisplayMarkerGroup*>(waterfall.GetMarkerGroups()->Add());
    waterfall.GetMarkerGroups()->Add();
    QWidget* widget = waterfall.GetWidget();
    widget->resize(waterfall.GetWidth(), waterfall.GetHeight());
    widget->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waterfall.GetRenderCount() > 0; }, 5000));
    TZemWaterfallPropertiesForm dialog(&waterfall, 0, 0);
    ShowActive(dialog);
    auto* page = static_cast<TZemMarkerGroupsForm*>(dialog.GetPage(0));
    // Pending paints from showing the dialog are handled first, so the render baseline taken next
    // is not raised by them.
    QApplication::processEvents();
    const uint64_t renders = waterfall.GetRenderCount();
    // The shape box is looked up by the item text "HLine". Only the selected group (group 0) takes
    // the shape; group 1 must keep its msPlus. The render count must then rise, so the waterfall
    // repaints.
    page->GetShapeBox()->setCurrentIndex(page->GetShapeBox()->findText("HLine"));
    EXPECT_EQ(group->GetShape(), msHLine);
    EXPECT_EQ(waterfall.GetMarkerGroups()->GetGroup(1)->GetShape(), msPlus);
    EXPECT_TRUE(QTest::qWaitFor([&] { return waterfall.GetRenderCount() > renders; }, 5000));
}

// The pen editor writes each change straight into the pen and calls the change callback. Return in
// the width box never closes the editor. Escape closes it once OK is the default again. The brush
// editor is built but never shown.
TEST(PropertyDialog, ThePenEditorWritesThePenAndEnterInItsWidthBoxOnlyRestoresTheDefault) {
    TVokPen pen(0x0000FF);
    int changes = 0;
    TZemPenForm editor(nullptr, &pen, [&] { ++changes; });
    ShowActive(editor);
    TKipTextBox* width = editor.GetWidthBox()->GetEdit();
    width->setFocus();
    // Inserting 5 after the first character has to produce width 15, and typing takes the default
    // away from OK.
    width->setCursorPosition(1);
    QTest::keyClick(width, Qt::Key_5);
    EXPECT_EQ(pen.GetWidth(), 15);
    EXPECT_FALSE(editor.IsOkDefault());
    // This Return only ends the typing: it is consumed, gives OK the default back, and leaves the
    // editor open.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible()) << "the Enter that ends typing is consumed";
    EXPECT_TRUE(editor.IsOkDefault());
    // The combo indexes are the pmXor and psDash values, which relies on the combo items following
    // the enum order.
    editor.GetModeBox()->setCurrentIndex(pmXor);
    editor.GetStyleBox()->setCurrentIndex(psDash);
    EXPECT_EQ(pen.GetMode(), pmXor);
    EXPECT_EQ(pen.GetStyle(), psDash);
    EXPECT_EQ(pen.GetColor(), 0x0000FF);
    // At least one call each for width, mode and style; the bound is a minimum, since the callback
    // may run more than once per change.
    EXPECT_GE(changes, 3);
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible()) << "Enter in the width box never closes";
    QTest::keyClick(width, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible()) << "Escape with OK the default closes";

    TVokBrush brush(0x00FF00, bsSolid);
    int brushChanges = 0;
    TZemBrushForm brushEditor(nullptr, &brush, [&] { ++brushChanges; });
    // Without showing, changing the style combo writes the style, keeps the colour, and calls the
    // callback exactly once.
    brushEditor.GetStyleBox()->setCurrentIndex(bsCross);
    EXPECT_EQ(brush.GetStyle(), bsCross);
    EXPECT_EQ(brush.GetColor(), 0x00FF00);
    EXPECT_EQ(brushChanges, 1);
}

// The hooks stand in for the colour and font dialogs. They return true, as an accepted dialog
// would, after setting the values to write. Both hooks are restored when their scopes end.
TEST(PropertyDialog, ColourAndFontButtonsWriteWhatTheirDialogsChoose) {
    THookScope<TKipColorDialogHook> colours(KipSetColorDialogHook, [](QWidget*, TVokColor& color) {
        color = 0x00FF00;
        return true;
    });
    THookScope<TKipFontDialogHook> fonts(KipSetFontDialogHook, [](QWidget*, TVokFont& font) {
        font.SetHeight(-20);
        return true;
    });
    TScopeRig rig(1);
    TZemScope& scope = rig.Scope();
    scope.GetCursors()->Add();
    scope.GetCursors()->Add();
    auto* link = static_cast<TZemDisplayCursorLink*>(scope.GetCursorLinks()->Add());
    TZemScopePropertiesForm dialog(&scope, 0, 0);
    ShowActive(dialog);
    auto* channels = static_cast<TZemScopeChannelForm*>(dialog.GetPage(0));
    // The Color button on the channel page writes the hook's colour to channel 0 and to the page's
    // swatch.
    QTest::mouseClick(ButtonOf(*channels, "&Color..."), Qt::LeftButton);
    EXPECT_EQ(rig.Channel(0).GetColor(), 0x00FF00);
    EXPECT_EQ(channels->GetSwatch()->GetColor(), 0x00FF00);

    // Page 3 is Cursor Links. Its Font button writes the measurement label's font, and the height
    // -20 comes from the hook.
    dialog.GetPageControl()->setCurrentIndex(3);
    QTest::mouseClick(ButtonOf(*dialog.GetPage(3), "&Font..."), Qt::LeftButton);
    EXPECT_EQ(link->GetMeasurementLine()->GetMeasurementLabel()->GetFont()->GetHeight(), -20);
}

// A row's check mark and the page's Visible box show the same flag of the selected channel.
// Changing either one writes the channel and updates the other.
TEST(PropertyDialog, TheCheckMarkAndTheVisibleBoxMoveTogether) {
    TScopeRig rig(2);
    TZemScopePropertiesForm dialog(&rig.Scope(), 1, 0);
    ShowActive(dialog);
    auto* page = static_cast<TZemScopeChannelForm*>(dialog.GetPage(0));
    QListWidget* list = page->GetList();
    // Opening with channel index 1 selects row 1 on the Channels page.
    ASSERT_EQ(list->currentRow(), 1);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(rig.Channel(1).GetVisible());
    EXPECT_FALSE(page->GetVisibleBox()->isChecked());
    QCheckBox* visible = page->GetVisibleBox();
    // The click goes 8 px in from the check box's left edge at half its height, where the
    // indicator sits; the click must toggle the box.
    QTest::mouseClick(visible, Qt::LeftButton, {}, QPoint(8, visible->height() / 2));
    EXPECT_TRUE(rig.Channel(1).GetVisible());
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // A check mark on another entry selects it and changes that one.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(rig.Channel(0).GetVisible());
    EXPECT_TRUE(rig.Channel(1).GetVisible());
}

// Pages whose collection is empty start disabled. Add on the current page enables it, and removing
// that item disables it again; the cursor can be removed because it was added in this dialog. The
// waterfall's one page stays enabled with no marker groups, yet its Add and Remove are off.
TEST(PropertyDialog, PagesWithoutItemsAreDisabledUntilOneIsAdded) {
    TScopeRig scopeRig(1);
    TZemScope& scope = scopeRig.Scope();
    TZemScopePropertiesForm dialog(&scope, 0, 2);
    ShowActive(dialog);
    EXPECT_FALSE(dialog.GetPage(1)->isEnabled()) << "no marker groups";
    EXPECT_FALSE(dialog.GetPage(2)->isEnabled()) << "no cursors";
    EXPECT_FALSE(dialog.GetPage(3)->isEnabled()) << "no cursor links";
    QTest::mouseClick(dialog.GetAddButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.GetPage(2)->isEnabled());
    QTest::mouseClick(dialog.GetRemoveButton(), Qt::LeftButton);
    EXPECT_EQ(scope.GetCursors()->GetCount(), 0);
    EXPECT_FALSE(dialog.GetPage(2)->isEnabled());

    TWaterfallRig waterfallRig;
    TZemWaterfallPropertiesForm waterfallDialog(&waterfallRig.Waterfall(), 0, 0);
    EXPECT_TRUE(waterfallDialog.GetPage(0)->isEnabled()) << "the waterfall's page stays enabled";
    EXPECT_FALSE(waterfallDialog.GetAddButton()->isEnabled());
    EXPECT_FALSE(waterfallDialog.GetRemoveButton()->isEnabled());
}
