// What assistive tools see of a PanelStatusBar. Its panels are painted, not widgets, so the bar's
// accessible interface (role StatusBar) has one child per panel:
// - a text panel is a label (StaticText) named by its text, trimmed; its tooltip is the description;
// - the gauge is a progress bar named by its tooltip, with its position as a value from 0 to 100
//   (also as the Value text, "40%"); it is invisible while the gauge is hidden and busy while it
//   runs its animation;
// - a picture is a button (when clickable, with a Press action) or a graphic, named by its tooltip.
// The bar reports changes of a panel's text and of the gauge's position to the tools.
#pragma once

namespace qb {

// Makes QAccessible::queryAccessibleInterface() give the interface above for every PanelStatusBar.
// The bar calls it when it is made; calls after the first do nothing.
void installPanelStatusBarAccessibility();

} // namespace qb
