/*
 * Tests PanelStatusBar, a row of panels each given by width, kind (text, picture or gauge),
 * alignment, tooltip, clickability and a widest sample text. The cases cover how widths follow the
 * font, and how the one panel of width -1 takes the free width. They also cover how the gauge
 * clamps its position to 0..100 and paints with the palette, how clicks on clickable panels are
 * signalled, and how each panel appears to assistive tools as its own accessible child. Geometry
 * is read through panelRect after setFont or resize, and drawing is checked on grabbed images.
 */
#include "widgets/panel_status_bar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

using Kind = PanelStatusBar::PanelKind;

QList<PanelStatusBar::Panel> samplePanels() {
    // Four panels: a 120-wide text, a clickable 24-wide picture, a 100-wide gauge, and a last text
    // panel of width -1 that takes whatever is left.
    return {
        {120, Kind::Text, Qt::AlignLeft | Qt::AlignVCenter, u"Files"_s, false, {}},
        {24, Kind::Picture, Qt::AlignCenter, u"Drives"_s, true, {}},
        {100, Kind::Gauge, Qt::AlignCenter, u"Progress meter"_s, false, {}},
        {-1, Kind::Text, Qt::AlignLeft | Qt::AlignVCenter, {}, false, {}},
    };
}

// The main window's row: a picture, the gauge, four text panels with the widest texts they show
// during an operation, and the message panel taking the free width between them.
QList<PanelStatusBar::Panel> windowPanels() {
    // Index 5 is the free panel and index 6 follows it at the right end; the middle-panel test
    // relies on these positions.
    return {
        {20, Kind::Picture, Qt::AlignCenter, u"Change drive"_s, true, {}},
        {100, Kind::Gauge, Qt::AlignCenter, u"Progress meter"_s, false, {}},
        {40, Kind::Text, Qt::AlignCenter, u"Ratio"_s, false, u"100%"_s},
        {70, Kind::Text, Qt::AlignLeft, {}, false, u"99999/99999"_s},
        {60, Kind::Text, Qt::AlignLeft, {}, false, u" 99999 Kb"_s},
        {-1, Kind::Text, Qt::AlignLeft, {}, false, {}},
        {50, Kind::Text, Qt::AlignLeft, {}, false, u"Skipped files: 99999"_s},
    };
}

QFont fontOfSize(double points) {
    QFont font;
    font.setPointSizeF(points);
    return font;
}

// Whether the panel shows `text` whole: the text panels draw it elided to their width less the
// insets.
bool showsWhole(const PanelStatusBar& bar, int index, const QString& text) {
    const int room = bar.panelRect(index).width() - 8;
    // Uses the bar's own font metrics, so the check follows each setFont.
    return bar.fontMetrics().elidedText(text, Qt::ElideRight, room) == text;
}

TEST(PanelStatusBar, PanelsKeepTheirTextsAndTooltips) {
    PanelStatusBar bar(samplePanels());
    // The height is already 20 before any resize.
    EXPECT_EQ(bar.height(), 20);
    EXPECT_EQ(bar.panelCount(), 4);
    bar.setPanelText(0, u"12 files"_s);
    bar.setPanelText(3, u"/home/user/archive.zip"_s);
    // An index past the last panel is ignored on write and reads back empty rather than failing.
    bar.setPanelText(9, u"ignored"_s);
    EXPECT_EQ(bar.panelText(0), u"12 files"_s);
    EXPECT_EQ(bar.panelText(3), u"/home/user/archive.zip"_s);
    EXPECT_TRUE(bar.panelText(9).isEmpty());
    EXPECT_EQ(bar.panelToolTip(1), u"Drives"_s);
    EXPECT_TRUE(bar.isPanelClickable(1));
    EXPECT_FALSE(bar.isPanelClickable(0));
}

TEST(PanelStatusBar, LastPanelTakesTheRestOfTheBar) {
    PanelStatusBar bar(samplePanels());
    bar.setFont(fontOfSize(8));
    bar.resize(600, 20);
    EXPECT_EQ(bar.panelRect(0).width(), 120);
    // Panels run left to right with kGap pixels between neighbours, so panel 1 starts at 120 +
    // kGap.
    EXPECT_EQ(bar.panelRect(1).left(), 120 + PanelStatusBar::kGap);
    // right() is inclusive, so on a 600-wide bar the last pixel is 599.
    EXPECT_EQ(bar.panelRect(3).right(), 599);
}

// Widths are given at an 8-point font: text panels and gauges scale with the font, pictures do not.
TEST(PanelStatusBar, WidthsScaleWithTheFont) {
    for (double points : {6.0, 8.0, 9.0, 12.0, 16.0}) {
        SCOPED_TRACE(points);
        PanelStatusBar bar(samplePanels());
        bar.setFont(fontOfSize(points));
        // At 9 points the scale is 1.125, so panel 0 becomes 135 and the gauge lround(112.5) =
        // 113; the picture stays 24 at every size.
        const double scale = points / 8.0;
        EXPECT_EQ(bar.panelRect(0).width(), std::lround(120 * scale));
        EXPECT_EQ(bar.panelRect(1).width(), 24);
        EXPECT_EQ(bar.panelRect(2).width(), std::lround(100 * scale));
        // The text fits the bar's height too.
        EXPECT_GE(bar.panelRect(0).height() - 2, bar.fontMetrics().height());
    }
}

TEST(PanelStatusBar, TextPanelsShowTheirWidestTextWhole) {
    struct Case {
        int panel;
        QString text;
    };
    const Case cases[] = {
        {2, u"100%"_s},
        {3, u"99999/99999"_s},
        {3, u"11101/40000"_s},
        {4, u" 99999 Kb"_s},
        {6, u"Skipped files: 99999"_s},
        {6, u"Skipped files: 0"_s},
    };
    // Sizes around 8 points, one of them fractional, check that rounding the scaled widths never
    // leaves too little room for the widest texts.
    for (double points : {7.0, 8.0, 9.0, 10.5, 14.0}) {
        PanelStatusBar bar(windowPanels());
        bar.setFont(fontOfSize(points));
        bar.resize(700, bar.height());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(points) + " points");
            EXPECT_TRUE(showsWhole(bar, c.panel, c.text));
        }
    }
}

TEST(PanelStatusBar, APanelInTheMiddleTakesTheFreeWidth) {
    PanelStatusBar bar(windowPanels());
    int fixed = 0;
    for (int i = 0; i < bar.panelCount(); ++i)
        fixed += i == 5 ? 0 : bar.panelRect(i).width();
    // Seven panels have six gaps between them.
    const int gaps = 6 * PanelStatusBar::kGap;
    int previous = -1;
    // The first width leaves exactly 100 pixels for the free panel; the larger ones only have to
    // grow it.
    for (int width : {fixed + gaps + 100, 710, 1270, 2000}) {
        SCOPED_TRACE(width);
        bar.resize(width, bar.height());
        const QRect message = bar.panelRect(5);
        // All width beyond the fixed panels and the gaps goes to panel 5: at 2000 pixels it gets
        // 2000 - fixed - gaps.
        EXPECT_EQ(message.width(), width - fixed - gaps);
        EXPECT_GT(message.width(), previous);
        previous = message.width();
        // The panel after it keeps its width at the right end.
        EXPECT_EQ(bar.panelRect(6).right(), width - 1);
        // right() is inclusive, hence the + 1 before the gap.
        EXPECT_EQ(bar.panelRect(6).left(), message.right() + 1 + PanelStatusBar::kGap);
    }
    // Narrower than the fixed panels: the free panel is empty, not negative.
    bar.resize(fixed / 2, bar.height());
    EXPECT_EQ(bar.panelRect(5).width(), 0);
}

TEST(PanelStatusBar, GaugePositionIsClampedAndDrawn) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    // Out-of-range positions clamp to the ends: 150 reads back as 100, and -3 as 0.
    bar.setGaugePosition(150);
    EXPECT_EQ(bar.gaugePosition(), 100);
    bar.setGaugePosition(-3);
    EXPECT_EQ(bar.gaugePosition(), 0);

    const QRect gauge = bar.panelRect(2);
    // A point 5 pixels inside the left edge is unfilled at 0 and filled at 50; one 5 pixels from
    // the right edge stays unfilled at 50.
    const QPoint nearLeft(gauge.left() + 5, gauge.top() + 3);
    EXPECT_NE(bar.grab().toImage().pixelColor(nearLeft), bar.gaugeColor());
    bar.setGaugePosition(50);
    EXPECT_EQ(bar.gaugePosition(), 50);
    EXPECT_EQ(bar.grab().toImage().pixelColor(nearLeft), bar.gaugeColor());
    const QPoint nearRight(gauge.right() - 5, gauge.top() + 3);
    EXPECT_NE(bar.grab().toImage().pixelColor(nearRight), bar.gaugeColor());
}

// The panels draw with the palette, so a dark one reads: the bar in the highlight colour, the
// empty part of the gauge in the base colour and the percentage in the palette's text colours.
TEST(PanelStatusBar, GaugeDrawsWithThePalette) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    PanelStatusBar bar(samplePanels());
    bar.setPalette(dark);
    bar.resize(600, 20);
    // The gauge colour follows the palette's Highlight.
    EXPECT_EQ(bar.gaugeColor(), QColor(42, 130, 218));

    bar.setGaugePosition(30);
    const QRect gauge = bar.panelRect(2);
    const QImage image = bar.grab().toImage();
    // At 30 percent the left end is filled with Highlight and the right end shows Base.
    EXPECT_EQ(image.pixelColor(gauge.left() + 3, gauge.top() + 3), QColor(42, 130, 218));
    EXPECT_EQ(image.pixelColor(gauge.right() - 3, gauge.top() + 3), QColor(25, 25, 25));
    // Over the empty part, the percentage ("30%" is centred, right of the bar) is light.
    bool lightText = false;
    // Scans from the centre to the right, inside a 2-pixel margin. Highlight's lightness is (218 +
    // 42) / 2 = 130 and Base's is 25, so only text pixels pass the 150 threshold.
    for (int x = gauge.center().x(); x < gauge.right() - 2; ++x)
        for (int y = gauge.top() + 2; y < gauge.bottom() - 1; ++y)
            lightText = lightText || image.pixelColor(x, y).lightness() > 150;
    EXPECT_TRUE(lightText);
}

TEST(PanelStatusBar, AnimatedGaugeMoves) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    // A new bar starts in the percentage style.
    EXPECT_EQ(bar.gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    EXPECT_EQ(bar.gaugeStyle(), PanelStatusBar::GaugeStyle::Animated);
    bar.show();
    // The bar is shown and exposed before grabbing; two grabs of the gauge 200 ms apart must then
    // differ.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QRect gauge = bar.panelRect(2);
    const QImage first = bar.grab(gauge).toImage();
    QTest::qWait(200);
    EXPECT_NE(bar.grab(gauge).toImage(), first);
}

TEST(PanelStatusBar, ClickOnAClickablePanelIsReported) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy spy(&bar, &PanelStatusBar::panelClicked);
    // A click on text panel 0 emits nothing; a click on picture panel 1 emits panelClicked with
    // its index as the one argument.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.panelRect(0).center());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.panelRect(1).center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

// Assistive tools see one child per panel: labels with their texts, the gauge as a progress bar
// with its value, the clickable picture as a button that can be pressed.
TEST(PanelStatusBar, PanelsAreAccessibleChildren) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Set with leading and trailing blanks; the accessible name checked below is the trimmed "12
    // files".
    bar.setPanelText(0, u" 12 files "_s);
    bar.setGaugePosition(40);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StatusBar);
    // One accessible child per panel, four here.
    ASSERT_EQ(iface->childCount(), 4);

    struct Case {
        int index;
        QAccessible::Role role;
        QString name, description;
    };
    // Text panel 0 gives its text as Name and its tooltip as Description, the picture and the
    // gauge give their tooltip as Name, and panel 3, with neither, gives empty texts.
    const Case cases[] = {
        {0, QAccessible::StaticText, u"12 files"_s, u"Files"_s},
        {1, QAccessible::Button, u"Drives"_s, {}},
        {2, QAccessible::ProgressBar, u"Progress meter"_s, {}},
        {3, QAccessible::StaticText, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QAccessibleInterface* child = iface->child(c.index);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->isValid());
        EXPECT_EQ(child->role(), c.role);
        EXPECT_EQ(child->text(QAccessible::Name), c.name);
        EXPECT_EQ(child->text(QAccessible::Description), c.description);
        EXPECT_EQ(child->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(child), c.index);
        EXPECT_EQ(iface->child(c.index), child) << "the same interface every time";
        const QRect panel = bar.panelRect(c.index);
        // Accessible rectangles are in screen coordinates, hence mapToGlobal of the panel's
        // top-left.
        EXPECT_EQ(child->rect(), QRect(bar.mapToGlobal(panel.topLeft()), panel.size()));
        // childAt also takes screen coordinates and must find each child at its own centre.
        EXPECT_EQ(iface->childAt(child->rect().center().x(), child->rect().center().y()), child);
        // Only the gauge has a value interface, and only the clickable picture has an action
        // interface.
        EXPECT_EQ(child->valueInterface() != nullptr, c.role == QAccessible::ProgressBar);
        EXPECT_EQ(child->actionInterface() != nullptr, c.role == QAccessible::Button);
    }

    // Texts and the gauge are read when asked, so they follow the bar.
    bar.setPanelText(3, u"Show 3 items"_s);
    EXPECT_EQ(iface->child(3)->text(QAccessible::Name), u"Show 3 items"_s);
    QAccessibleValueInterface* gauge = iface->child(2)->valueInterface();
    // The range is 0 to 100, and the Value text adds a percent sign, so 40 gives "40%".
    EXPECT_EQ(gauge->currentValue().toInt(), 40);
    EXPECT_EQ(gauge->minimumValue().toInt(), 0);
    EXPECT_EQ(gauge->maximumValue().toInt(), 100);
    EXPECT_EQ(iface->child(2)->text(QAccessible::Value), u"40%"_s);
    bar.setGaugePosition(100);
    EXPECT_EQ(gauge->currentValue().toInt(), 100);
    EXPECT_FALSE(iface->child(2)->state().invisible);
    // Hiding the gauge keeps its child at index 2 but marks it invisible.
    bar.setGaugeVisible(false);
    EXPECT_TRUE(iface->child(2)->state().invisible);

    QSignalSpy clicks(&bar, &PanelStatusBar::panelClicked);
    QAccessibleActionInterface* drives = iface->child(1)->actionInterface();
    EXPECT_EQ(drives->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Pressing through the action interface emits the same panelClicked signal as a mouse click,
    // with index 1.
    drives->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
}

TEST(PanelStatusBar, APictureThatIsNotClickableIsAGraphic) {
    QList<PanelStatusBar::Panel> panels = samplePanels();
    // Only the picture's clickable flag changes, which turns its role from Button to Graphic and
    // removes its action interface.
    panels[1].clickable = false;
    PanelStatusBar bar(panels);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&bar)->child(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), u"Drives"_s);
    EXPECT_EQ(picture->actionInterface(), nullptr);
}

} // namespace
} // namespace qb
