/*
 * Builds the main window's toolbar and holds it at kHeight. The constructor fixes its height, icon
 * size and caption style. event() restores the fixed height after the events that reset it, and
 * addButton and addGap add fixed-size buttons and spacers.
 */
#include "widgets/flat_tool_bar.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QToolButton>

namespace qb {

FlatToolBar::FlatToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("toolBar"));
    setFixedHeight(kHeight);
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setContentsMargins(2, 0, 2, 0);
    if (layout()) {
        layout()->setSpacing(0);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
}

FlatToolBar::~FlatToolBar() = default;

bool FlatToolBar::event(QEvent* event) {
    // The base class handles the event first, so any size limits it resets are already in place
    // when the height is fixed again. Its handled result is passed back unchanged.
    const bool handled = QToolBar::event(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::Polish:
    case QEvent::ParentChange:
    case QEvent::Show:
        if (minimumHeight() != kHeight || maximumHeight() != kHeight)
            setFixedHeight(kHeight);
        break;
    default:
        break;
    }
    return handled;
}

QToolButton* FlatToolBar::addButton(QAction* action) {
    addAction(action);
    // A null button is returned as it is, with no sizing or styling applied.
    auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
    if (button) {
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
    }
    return button;
}

QWidget* FlatToolBar::addGap() {
    auto* gap = new QWidget(this);
    gap->setFixedSize(kGapWidth, kButtonHeight);
    // The gap passes mouse events through to the toolbar beneath it.
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(gap);
    return gap;
}

} // namespace qb
