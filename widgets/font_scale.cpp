/*
 * Scales pixel widths given for an 8-point font to another font. For example, 100 px at a 10-point
 * font gives lround(100 * 1.25) = 125.
 */
#include "widgets/font_scale.h"

#include <QFont>
#include <QFontInfo>

#include <cmath>

namespace qb {

double fontWidthScale(const QFont& font) {
    double points = font.pointSizeF();
    // A font set in pixels has no point size of its own.
    if (points <= 0)
        points = QFontInfo(font).pointSizeF();
    return points > 0 ? points / kBasePointSize : 1.0;
}

int scaledToFont(int width, const QFont& font) {
    return static_cast<int>(std::lround(width * fontWidthScale(font)));
}

} // namespace qb
