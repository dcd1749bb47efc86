// Every text the property dialogs show, page by page, as the user reads it: labels, buttons,
// group titles, tabs, the lists of the combo boxes and the placeholder menus. And how they are
// laid out: no control covers another and no text is cut.

#include "EditorsTestSupport.h"

#include "display/ZemScopeItems.h"
#include "editors/ZemMarkerGroupsForm.h"
#include "editors/ZemPenBrushForms.h"
#include "editors/ZemScopeCursorsForm.h"
#include "editors/ZemScopePropertiesForm.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <memory>

using namespace editorstest;

namespace {

using scopetest::TScopeRig;
using TTexts = std::vector<std::string>;
using TLists = std::map<std::string, TTexts>;

// The combo lists are compared in order, so each constant holds the items in the order the combo
// box shows them.
const TTexts kPenModes = {"Black",       "White",      "Nop",         "Not",
                          "Copy",        "NotCopy",    "MergePenNot", "MaskPenNot",
                          "MergeNotPen", "MaskNotPen", "Merge",       "NotMerge",
                          "Mask",        "NotMask",    "Xor",         "NotXor"};
const TTexts kPenStyles = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Clear", "InsideFrame"};
// The scope's shape lists use spaced names and the waterfall's use joined names; kSplitShapes
// serves the scope pages and kShapes the waterfall page.
const TTexts kSplitShapes = {
    "Point",       "Circle",        "Square",        "Diamond",        "Plus",   "Cross", "Star",
    "Triangle Up", "Triangle Down", "Triangle Left", "Triangle Right", "H Line", "V Line"};
const TTexts kShapes = {"Point",         "Circle", "Square",     "Diamond",      "Plus",
                        "Cross",         "Star",   "TriangleUp", "TriangleDown", "TriangleLeft",
                        "TriangleRight", "HLine",  "VLine"};

/// What one page (or one editor) shows.
struct TTextCase {
    const char* m_name;    ///< test name
    const char* m_dialog;  ///< "scope", "waterfall", "pen" or "brush"
    int m_page;            ///< page index (dialogs)
    const char* m_caption; ///< tab text (dialogs) or window title (editors)
    // These are sorted before the comparison, since TextsOf returns a sorted list; a text shown
    // twice must appear twice here too.
    TTexts m_texts;        ///< every text, any order
    TLists m_lists;        ///< combo box items by their label
    // Menu items are compared in order, across every label box on the page; an empty list means
    // the page has no label box.
    TTexts m_menu;         ///< the placeholder menu of the page's label box, if any
};

// The pen and brush editors take their caption from the window title, so for them the page index
// is unused.
const TTextCase kTextCases[] = {
    {"ScopeChannels",
     "scope",
     0,
     "Channels",
     {"&Visible", "&Name", "&Mode", "&Shade", "&Width", "&Color...", " Point ", "&Visible",
      "&Shape", "&Size", "&Use Channel Color", "&Pen...", "&Brush..."},
     {{"&Mode", {"Line", "Bar", "Point"}},
      {"&Shade", {"Zero", "Top", "Bottom"}},
      {"&Shape", {"Circle", "Square", "Diamond", "Plus", "Cross", "Star"}}},
     {}},
    {"ScopeMarkerGroups",
     "scope",
     1,
     "Marker Groups",
     {"&Visible", "&Name", "&Shape", "Si&ze", "&Pen...", "&Brush...", " Labels ", "&Visible",
      "..."},
     {{"&Shape", kSplitShapes}},
     {"X Axis", "Y Axis", "%"}},
    {"ScopeCursorsWithChannelLink",
     "scope",
     2,
     "Cursors",
     {"&Name", "&Kind", "&Visible", "&Color...", " Channlels ", " Channel Link ", "Point", "Label",
      "&Use Channel Color", "&Size", "S&hape", "&Pen...", "&Brush...", "&Visible", "&Label", "...",
      "&Font..."},
     {{"&Kind", {"Vertical", "Horizontal", "Both"}}, {"S&hape", kSplitShapes}},
     {"X Axis", "Y Axis", "Default", "%"}},
    {"ScopeCursorLinks",
     "scope",
     3,
     "Cursor Links",
     {"&Name", "Be&gin Cursor", "&End Cursor", " Measurment ", "&Visible", "&Color...", "&Mode",
      "&Style", " Label ", "&Visible", "&Label", "...", "&Font...", " Selection ", "&Visible",
      "&Brush..."},
     {{"Be&gin Cursor", {"Cursor1", "Cursor2"}},
      {"&End Cursor", {"Cursor1", "Cursor2"}},
      {"&Mode", kPenModes},
      {"&Style", kPenStyles}},
     {"Value", "%"}},
    {"WaterfallMarkerGroups",
     "waterfall",
     0,
     "Marker Groups",
     {"&Visible", "&Name", "&Shape", "Si&ze", "&Pen...", "&Brush...", " Labels ", "&Visible",
      "..."},
     {{"&Shape", kShapes}},
     {"X Axis", "Y Axis", "Level", "Default", "%"}},
    {"PenEditor",
     "pen",
     0,
     "Pen",
     {"&Color...", "&Mode", "&Width", "&Style", "OK"},
     {{"&Mode", kPenModes}, {"&Style", kPenStyles}},
     {}},
    {"BrushEditor",
     "brush",
     0,
     "Brush",
     {"&Color...", "&Style", "OK"},
     {{"&Style",
       {"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal", "Cross",
        "DiagCross"}}},
     {}},
};

/// A scope with one channel, one marker group, two cursors (the first linked to the channel) and
/// one cursor link, and a waterfall with one marker group: every page has an item to show.
class PropertyTextsTest : public testing::TestWithParam<TTextCase> {
  protected:
    PropertyTextsTest() : m_scope(1) {
        TZemScope& scope = m_scope.Scope();
        scope.GetMarkerGroups()->Add();
        auto* cursor = static_cast<TZemDisplayCursor*>(scope.GetCursors()->Add());
        scope.GetCursors()->Add();
        // Linking the first cursor to channel 0 gives the Cursors page a checked channel row,
        // which its channel-link panel needs.
        static_cast<TZemDisplayChannelLink*>(cursor->GetChannels()->Add())
            ->SetChannel(scope.GetChannel(0));
        scope.GetCursorLinks()->Add();
        m_waterfall.Waterfall().GetMarkerGroups()->Add();
    }

    /// The dialog of the case, shown at its page.
    std::unique_ptr<TKipDialog> Open(const TTextCase& test) {
        std::unique_ptr<TKipDialog> dialog;
        const std::string kind = test.m_dialog;
        if (kind == "scope") {
            // Both property dialogs open with the first item selected, at the case's page; the
            // editors get no change callback.
            dialog = std::make_unique<TZemScopePropertiesForm>(&m_scope.Scope(), 0, test.m_page);
        } else if (kind == "waterfall") {
            dialog = std::make_unique<TZemWaterfallPropertiesForm>(&m_waterfall.Waterfall(), 0,
                                                                   test.m_page);
        } else if (kind == "pen") {
            dialog = std::make_unique<TZemPenForm>(nullptr, &m_pen, nullptr);
        } else {
            dialog = std::make_unique<TZemBrushForm>(nullptr, &m_brush, nullptr);
        }
        // For the Cursors page, selecting the checked row 0 shows the channel-link panel, so its
        // texts and layout are included.
        if (auto* cursors = dynamic_cast<TZemScopeCursorsForm*>(PageOf(*dialog, test))) {
            // The channel-link panel shows while a checked channel is selected.
            cursors->GetChannelList()->setCurrentRow(0);
        }
        dialog->show();
        return dialog;
    }

    // For a property dialog this is the case's page; an editor has no pages, so the whole dialog
    // is checked.
    static QWidget* PageOf(TKipDialog& dialog, const TTextCase& test) {
        if (auto* frame = dynamic_cast<TKipCommonPropertiesForm*>(&dialog)) {
            return frame->GetPage(test.m_page);
        }
        return &dialog;
    }

    TScopeRig m_scope;
    waterfalltest::TWaterfallRig m_waterfall;
    TVokPen m_pen;
    TVokBrush m_brush;
};

/// The text a label or button shows (empty for other controls).
QString TextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    return QString();
}

/// A control's class and text, for messages.
std::string Describe(const QWidget* widget) {
    return std::string(widget->metaObject()->className()) + " '" + TextOf(widget).toStdString() +
           "'";
}

} // namespace

// Property dialogs must also show the frame's fixed texts and the page's tab caption. Editors are
// checked by window title instead. Texts and combo lists are compared whole, so a missing or extra
// text fails the test.
TEST_P(PropertyTextsTest, ShowsExactlyTheTextsListsAndMenuOfItsPage) {
    const TTextCase& test = GetParam();
    std::unique_ptr<TKipDialog> dialog = Open(test);
    QWidget* page = PageOf(*dialog, test);
    if (auto* frame = dynamic_cast<TKipCommonPropertiesForm*>(dialog.get())) {
        EXPECT_EQ(frame->windowTitle().toStdString(), "Settings");
        EXPECT_EQ(frame->GetAddButton()->text().toStdString(), "Add");
        EXPECT_EQ(frame->GetRemoveButton()->text().toStdString(), "Remove");
        EXPECT_EQ(frame->GetOkButton()->text().toStdString(), "OK");
        EXPECT_EQ(frame->GetPageControl()->tabText(test.m_page).toStdString(), test.m_caption);
    } else {
        EXPECT_EQ(dialog->windowTitle().toStdString(), test.m_caption);
    }
    TTexts expected = test.m_texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TextsOf(*page), expected);
    EXPECT_EQ(ListsOf(*page), test.m_lists);
    TTexts menu;
    // The page's label boxes are visited in findChildren order and their menu actions joined into
    // one list.
    for (const TKipLabelBox* box : page->findChildren<TKipLabelBox*>()) {
        for (const QAction* action : box->GetMenu()->actions()) {
            menu.push_back(action->text().toStdString());
        }
    }
    EXPECT_EQ(menu, test.m_menu);
}

TEST_P(PropertyTextsTest, NoControlCoversAnotherAndNoTextIsCut) {
    const TTextCase& test = GetParam();
    std::unique_ptr<TKipDialog> dialog = Open(test);
    QWidget* page = PageOf(*dialog, test);
    // Processing events lets the shown dialog's layout settle before any geometry is read.
    QApplication::processEvents();
    std::vector<QWidget*> controls;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QListWidget*>(widget) || dynamic_cast<TKipColorSwatch*>(widget);
        // Controls inside other controls (a list's scroll bars, a tab bar's arrows) do not count.
        if (control && widget->isVisibleTo(dialog.get()) &&
            !qobject_cast<QAbstractScrollArea*>(widget->parentWidget()->parentWidget()) &&
            !qobject_cast<QTabBar*>(widget->parentWidget())) {
            controls.push_back(widget);
        }
    }
    // Requiring more than three controls keeps an empty or badly read page from passing without
    // any checks.
    ASSERT_GT(controls.size(), 3U);
    auto rectOf = [&](QWidget* widget) {
        // Each rect is mapped into the dialog's coordinates, so controls under different parents
        // can be compared.
        return QRect(widget->mapTo(dialog.get(), QPoint(0, 0)), widget->size());
    };
    const QRect inside(QPoint(0, 0), dialog->size());
    for (size_t a = 0; a < controls.size(); ++a) {
        QWidget* first = controls[a];
        // A combo box, or a label or button with text, narrower than its size hint counts as cut
        // off.
        if (qobject_cast<QComboBox*>(first) || !TextOf(first).isEmpty()) {
            EXPECT_GE(first->width(), first->sizeHint().width()) << "cut: " << Describe(first);
        }
        EXPECT_TRUE(inside.contains(rectOf(first))) << "outside: " << Describe(first);
        for (size_t b = a + 1; b < controls.size(); ++b) {
            QWidget* second = controls[b];
            // A parent and its own child always overlap, so nested pairs are not checked for
            // covering.
            if (first->isAncestorOf(second) || second->isAncestorOf(first)) {
                continue;
            }
            EXPECT_FALSE(rectOf(first).intersects(rectOf(second)))
                << Describe(first) << " covers " << Describe(second);
        }
    }
}

// Each case's name becomes the test's suffix, so a failure names the page.
INSTANTIATE_TEST_SUITE_P(Pages, PropertyTextsTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TTextCase>& info) {
                             return std::string(info.param.m_name);
                         });
