// A row of fixed-width panels along the bottom of a window, 20 pixels high: text cells with a
// sunken bevel, pictures (optionally clickable) and a progress gauge.
#pragma once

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
        // Width in pixels; -1 makes the panel take the rest of the bar (meant for the last one).
        int width = 100;
        PanelKind kind = PanelKind::Text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QString toolTip;
        bool clickable = false;
    };

    static constexpr int kHeight = 20;
    static constexpr int kGap = 2; // between two panels

    explicit PanelStatusBar(const QList<Panel>& panels, QWidget* parent = nullptr);
    ~PanelStatusBar() override;

    int panelCount() const;
    PanelKind panelKind(int index) const;
    // Where the panel is drawn, in this widget's coordinates; empty for a bad index.
    QRect panelRect(int index) const;

    // Out-of-range indexes are ignored (setters) or give empty values (getters).
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    void setPanelPixmap(int index, const QPixmap& pixmap);
    QPixmap panelPixmap(int index) const;
    void setPanelToolTip(int index, const QString& toolTip);
    QString panelToolTip(int index) const;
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

    // The colour of the gauge's bar.
    static QColor gaugeColor();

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

    int panelAt(const QPoint& pos) const;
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
};

} // namespace qb
