#include "widgets/font_scale.h"

#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(FontScale, WidthsFollowThePointSize) {
    struct Case {
        double points;
        int width, scaled;
    };
    const Case cases[] = {
        {8, 100, 100}, {9, 100, 113}, {12, 40, 60}, {16, 70, 140}, {6.5, 120, 98}, {8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        QFont font;
        font.setPointSizeF(c.points);
        EXPECT_DOUBLE_EQ(fontWidthScale(font), c.points / 8.0);
        EXPECT_EQ(scaledToFont(c.width, font), c.scaled);
    }
}

// A font set in pixels scales by the point size it comes to on the screen.
TEST(FontScale, AFontInPixelsUsesItsPointSizeOnScreen) {
    QFont font;
    font.setPixelSize(24);
    const double points = QFontInfo(font).pointSizeF();
    ASSERT_GT(points, 0);
    EXPECT_DOUBLE_EQ(fontWidthScale(font), points / 8.0);
    EXPECT_GT(scaledToFont(100, font), 100);
}

} // namespace
} // namespace qb
