/*
 * Checks the flat tool bar's fixed geometry: a 57-pixel bar that cannot be moved, 53 by 52 buttons
 * with the text under the icon and the caption and tooltip taken from the action, and gaps 8
 * pixels wide.
 */
#include "widgets/flat_tool_bar.h"

#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qb {
namespace {

TEST(FlatToolBar, ButtonsHaveTheFixedSizeCaptionAndTooltip) {
    FlatToolBar bar;
    QAction extract(u"Extract"_s);
    extract.setToolTip(u"Extract files from the archive"_s);
    QToolButton* button = bar.addButton(&extract);
    QWidget* gap = bar.addGap();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(bar.height(), 57);
    EXPECT_FALSE(bar.isMovable());
    EXPECT_EQ(button->size(), QSize(53, 52));
    EXPECT_EQ(button->text(), u"Extract"_s);
    EXPECT_EQ(button->toolTip(), u"Extract files from the archive"_s);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(gap->width(), 8);
}

} // namespace
} // namespace qb
