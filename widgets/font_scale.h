// Widths given for a small font. The lists' columns and the status bar's panels give their widths
// in pixels at an 8-point system font; a widget scales them to the font it draws with.
#pragma once

class QFont;

namespace qb {

// The point size such widths are given for.
inline constexpr double kBasePointSize = 8.0;

// How much larger `font` draws than the base size: its point size over 8 (for a font set in
// pixels, the point size it comes to on the screen).
double fontWidthScale(const QFont& font);

// `width` pixels at the base size, in `font`, rounded to whole pixels.
int scaledToFont(int width, const QFont& font);

} // namespace qb
