#include "widgets/panel_status_bar.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

using Kind = PanelStatusBar::PanelKind;

QList<PanelStatusBar::Panel> samplePanels() {
    return {
        {120, Kind::Text, Qt::AlignLeft | Qt::AlignVCenter, u"Files"_s, false},
        {24, Kind::Picture, Qt::AlignCenter, u"Drives"_s, true},
        {100, Kind::Gauge, Qt::AlignCenter, {}, false},
        {-1, Kind::Text, Qt::AlignLeft | Qt::AlignVCenter, {}, false},
    };
}

TEST(PanelStatusBar, PanelsKeepTheirTextsAndTooltips) {
    PanelStatusBar bar(samplePanels());
    EXPECT_EQ(bar.height(), 20);
    EXPECT_EQ(bar.panelCount(), 4);
    bar.setPanelText(0, u"12 files"_s);
    bar.setPanelText(3, u"/home/user/archive.zip"_s);
    bar.setPanelText(9, u"ignored"_s);
    EXPECT_EQ(bar.panelText(0), u"12 files"_s);
    EXPECT_EQ(bar.panelText(3), u"/home/user/archive.zip"_s);
    EXPECT_TRUE(bar.panelText(9).isEmpty());
    EXPECT_EQ(bar.panelToolTip(1), u"Drives"_s);
}

TEST(PanelStatusBar, LastPanelTakesTheRestOfTheBar) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    EXPECT_EQ(bar.panelRect(1).left(), 120 + PanelStatusBar::kGap);
    EXPECT_EQ(bar.panelRect(3).right(), 599);
}

TEST(PanelStatusBar, GaugePositionIsClampedAndDrawn) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    bar.setGaugePosition(150);
    EXPECT_EQ(bar.gaugePosition(), 100);
    bar.setGaugePosition(-3);
    EXPECT_EQ(bar.gaugePosition(), 0);

    const QRect gauge = bar.panelRect(2);
    const QPoint nearLeft(gauge.left() + 5, gauge.top() + 3);
    EXPECT_NE(bar.grab().toImage().pixelColor(nearLeft), PanelStatusBar::gaugeColor());
    bar.setGaugePosition(50);
    EXPECT_EQ(bar.gaugePosition(), 50);
    EXPECT_EQ(bar.grab().toImage().pixelColor(nearLeft), PanelStatusBar::gaugeColor());
    const QPoint nearRight(gauge.right() - 5, gauge.top() + 3);
    EXPECT_NE(bar.grab().toImage().pixelColor(nearRight), PanelStatusBar::gaugeColor());
}

TEST(PanelStatusBar, AnimatedGaugeMoves) {
    PanelStatusBar bar(samplePanels());
    bar.resize(600, 20);
    EXPECT_EQ(bar.gaugeStyle(), PanelStatusBar::GaugeStyle::Percentage);
    bar.setGaugeStyle(PanelStatusBar::GaugeStyle::Animated);
    EXPECT_EQ(bar.gaugeStyle(), PanelStatusBar::GaugeStyle::Animated);
    bar.show();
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
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.panelRect(0).center());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.panelRect(1).center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

} // namespace
} // namespace qb
