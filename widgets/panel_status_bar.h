// A row of panels along the bottom of a window, 20 pixels high (more for a large font): text cells
// with a sunken bevel, pictures (optionally clickable) and a progress gauge.
//
// Widths are given in pixels at an 8-point font. Text panels and gauges scale them to the bar's
// font, and a text panel is at least wide enough for its `widest` text. A panel of width -1 takes
// the width the others leave; the panels after it keep their widths at the right end. The panels
// are painted, so the bar gives assistive tools one accessible child per panel (see
// panel_status_bar_accessible.h).
#pragma once

#include <QAccessible>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

namespace qb {

class PanelStatusBar : public QWidget {
    Q_OBJECT

public:
    enum class PanelKind { Text, Picture, Gauge };
    enum class GaugeStyle { Percentage, Animated };

    struct Panel {
        // Width in pixels at an 8-point font (pictures: in pixels); -1 makes the panel take the
        // width the other panels leave.
        int width = 100;
        PanelKind kind = PanelKind::Text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QString toolTip;
        bool clickable = false;
        // A text panel is at least wide enough to show this text whole.
        QString widest;
    };

    // The height at small fonts; a larger font makes the bar as high as its text needs.
    static constexpr int kHeight = 20;
    static constexpr int kGap = 2; // between two panels

    explicit PanelStatusBar(const QList<Panel>& panels, QWidget* parent = nullptr);
    ~PanelStatusBar() override;

    int panelCount() const;
    PanelKind panelKind(int index) const;
    // Where the panel is drawn, in this widget's coordinates; empty for a bad index.
    QRect panelRect(int index) const;
    // The panel under `pos` (this widget's coordinates), or -1.
    int panelAt(const QPoint& pos) const;

    // Out-of-range indexes are ignored (setters) or give empty values (getters).
    // Panels show entry and file names: the text is kept as shownName() makes it
    // (widgets/shown_name.h), with controls and bidirectional marks written out.
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    void setPanelPixmap(int index, const QPixmap& pixmap);
    QPixmap panelPixmap(int index) const;
    void setPanelToolTip(int index, const QString& toolTip);
    QString panelToolTip(int index) const;
    bool isPanelClickable(int index) const;
    // Width in pixels at an 8-point font, or -1; see Panel::width.
    void setPanelWidth(int index, int width);

    // The gauge panels (usually one). Position is clamped to 0..100.
    void setGaugePosition(int position);
    int gaugePosition() const;
    void setGaugeStyle(GaugeStyle style);
    GaugeStyle gaugeStyle() const;
    // A hidden gauge draws as an empty panel.
    void setGaugeVisible(bool visible);
    bool isGaugeVisible() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The colour of the gauge's bar: the palette's highlight.
    QColor gaugeColor() const;

signals:
    // A click with the left button on a clickable panel.
    void panelClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct PanelState {
        Panel desc;
        QString text;
        QPixmap pixmap;
    };

    void relayout();
    int scaledWidth(const PanelState& panel) const;
    // Tells assistive tools, if any listen, that a panel's name or description changed.
    void notifyAccessibleChange(int index, QAccessible::Event what);
    void paintTextPanel(QPainter& painter, const QRect& rect, const PanelState& panel) const;
    void paintGauge(QPainter& painter, const QRect& rect) const;
    void updateGauges();
    void updateAnimation();

    QList<PanelState> m_panels;
    int m_gaugePosition = 0;
    GaugeStyle m_gaugeStyle = GaugeStyle::Percentage;
    bool m_gaugeVisible = true;
    int m_marqueeOffset = 0;
    QTimer* m_marqueeTimer = nullptr;
    QList<int> m_widths; // per panel, in pixels at the current font; -1 for the one taking the rest
};

} // namespace qb
