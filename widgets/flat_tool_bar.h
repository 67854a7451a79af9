// The main window's toolbar: a fixed strip of flat buttons with a 32x32 picture over a caption.
#pragma once

#include <QToolBar>

class QAction;
class QToolButton;

namespace qb {

class FlatToolBar : public QToolBar {
    Q_OBJECT

public:
    static constexpr int kHeight = 57;
    static constexpr int kButtonWidth = 53;
    static constexpr int kButtonHeight = 52;
    static constexpr int kGapWidth = 8;

    explicit FlatToolBar(QWidget* parent = nullptr);
    ~FlatToolBar() override;

    // Adds a button of fixed size for `action`: its icon is the picture, its text the caption
    // and its toolTip the tooltip. The toolbar does not take ownership of the action.
    QToolButton* addButton(QAction* action);
    // Adds an empty gap of kGapWidth pixels between two groups of buttons.
    QWidget* addGap();

protected:
    // The main window's layout and style changes reset a toolbar's size limits: keep the height.
    bool event(QEvent* event) override;
};

} // namespace qb
