/*
 * Draws a status bar as a row of panels separated by kGap pixels. Each panel is a sunken text
 * panel, a centred picture or a progress gauge, and each has its own tooltip, left-click signal
 * and accessibility events. The constructor copies the panel descriptions into m_panels, and
 * relayout() turns their widths into m_widths. panelRect() derives every rectangle from m_widths
 * and the current widget width, and painting, hit testing and partial repaints all use it. All
 * gauge panels share one position, style and visibility, and a timer moves the marquee while an
 * animated gauge is visible and shown.
 */
#include "widgets/panel_status_bar.h"

#include "widgets/font_scale.h"
#include "widgets/panel_status_bar_accessible.h"
#include "widgets/shown_name.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qb {

namespace {

constexpr int kTopMargin = 2;
constexpr int kTextInset = 4;
constexpr int kMarqueeInterval = 40; // milliseconds per step
constexpr int kMarqueeStep = 2;      // pixels per step
constexpr int kMarqueeBlock = 7;
constexpr int kMarqueeBlockGap = 2;
constexpr int kMarqueeBlocks = 5;

// Dark top and left edges with light bottom and right edges make the panel look pressed in. The
// light lines start one pixel in, so the top-right and bottom-left corners keep the dark colour.
void drawSunkenBevel(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(rect.bottomLeft() + QPoint(1, 0), rect.bottomRight());
    painter.drawLine(rect.topRight() + QPoint(0, 1), rect.bottomRight());
}

} // namespace

PanelStatusBar::PanelStatusBar(const QList<Panel>& panels, QWidget* parent) : QWidget(parent) {
    for (const Panel& panel : panels)
        m_panels.push_back(PanelState{panel, {}, {}});
    installPanelStatusBarAccessibility();
    relayout();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_marqueeTimer = new QTimer(this);
    m_marqueeTimer->setInterval(kMarqueeInterval);
    // Each tick moves the blocks kMarqueeStep pixels, 2 px every 40 ms or about 50 px a second,
    // and repaints only the gauge panels.
    connect(m_marqueeTimer, &QTimer::timeout, this, [this] {
        m_marqueeOffset += kMarqueeStep;
        updateGauges();
    });
}

PanelStatusBar::~PanelStatusBar() = default;

QColor PanelStatusBar::gaugeColor() const {
    return palette().color(QPalette::Highlight);
}

// A negative width marks a panel that takes the rest of the bar, and it stays -1 here. A text
// panel with a widest sample grows to fit it: a sample 61.3 px wide needs 62 + 8 + 1 = 71 px,
// which is used when it exceeds the scaled width.
int PanelStatusBar::scaledWidth(const PanelState& panel) const {
    const Panel& desc = panel.desc;
    if (desc.width < 0)
        return -1;
    if (desc.kind == PanelKind::Picture)
        return desc.width; // a picture keeps its size whatever the font
    int width = scaledToFont(desc.width, font());
    if (desc.kind == PanelKind::Text && !desc.widest.isEmpty()) {
        // The text sits kTextInset inside the bevel on either side.
        const double text = QFontMetricsF(font()).horizontalAdvance(desc.widest);
        width = std::max(width, static_cast<int>(std::ceil(text)) + 2 * kTextInset + 1);
    }
    return width;
}

// Runs on construction, on font changes and on width changes, so m_widths always follows the
// current font. The height grows with the font: a 20 px line height gives max(kHeight, 26).
void PanelStatusBar::relayout() {
    m_widths.clear();
    for (const PanelState& panel : m_panels)
        m_widths.append(scaledWidth(panel));
    // Room for a line of text inside the bevel below the top margin.
    setFixedHeight(std::max(kHeight, fontMetrics().height() + kTopMargin + 4));
    updateGeometry();
    update();
}

int PanelStatusBar::panelCount() const {
    return static_cast<int>(m_panels.size());
}

// An index out of range reads as a Text panel instead of failing.
PanelStatusBar::PanelKind PanelStatusBar::panelKind(int index) const {
    if (index < 0 || index >= panelCount())
        return PanelKind::Text;
    return m_panels[index].desc.kind;
}

QRect PanelStatusBar::panelRect(int index) const {
    if (index < 0 || index >= panelCount())
        return {};
    // A panel that takes the rest gets what the fixed panels and the gaps leave (shared, when
    // there are several); the panels after it keep their widths up to the right end.
    int fixed = 0;
    int stretching = 0;
    for (int w : m_widths) {
        if (w < 0)
            ++stretching;
        else
            fixed += w;
    }
    // free is the bar's width minus the fixed widths and the gaps between panels, never below 0.
    // For example, a 600 px bar with fixed widths 100 and 150 and three panels leaves 600 - 250 -
    // 2 * kGap.
    const int free = std::max(0, this->width() - fixed - kGap * (panelCount() - 1));
    // Stretching panels share free equally, rounded down. Two of them sharing 301 px get 150 each,
    // and the one pixel left over stays empty.
    const auto widthOf = [&](int i) { return m_widths[i] >= 0 ? m_widths[i] : free / std::max(stretching, 1); };
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += widthOf(i) + kGap;
    // Each rectangle starts kTopMargin below the top and reaches the bottom of the widget.
    return QRect(x, kTopMargin, widthOf(index), height() - kTopMargin);
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
    if (index < 0 || index >= panelCount())
        return;
    // The text is stored and compared in the form shownName returns. A new text that shows the
    // same as the old one repaints nothing and sends no accessible event.
    const QString shown = shownName(text);
    if (m_panels[index].text == shown)
        return;
    m_panels[index].text = shown;
    update(panelRect(index));
    notifyAccessibleChange(index, QAccessible::NameChanged);
}

QString PanelStatusBar::panelText(int index) const {
    if (index < 0 || index >= panelCount())
        return {};
    return m_panels[index].text;
}

void PanelStatusBar::setPanelPixmap(int index, const QPixmap& pixmap) {
    if (index < 0 || index >= panelCount())
        return;
    // The pixmap is not compared with the current one, so every call repaints the panel.
    m_panels[index].pixmap = pixmap;
    update(panelRect(index));
}

QPixmap PanelStatusBar::panelPixmap(int index) const {
    if (index < 0 || index >= panelCount())
        return {};
    return m_panels[index].pixmap;
}

void PanelStatusBar::setPanelToolTip(int index, const QString& toolTip) {
    if (index < 0 || index >= panelCount() || m_panels[index].desc.toolTip == toolTip)
        return;
    m_panels[index].desc.toolTip = toolTip;
    // A text panel's tooltip is its accessible description; other panels are named by it.
    notifyAccessibleChange(index, m_panels[index].desc.kind == PanelKind::Text ? QAccessible::DescriptionChanged
                                                                                : QAccessible::NameChanged);
}

QString PanelStatusBar::panelToolTip(int index) const {
    if (index < 0 || index >= panelCount())
        return {};
    return m_panels[index].desc.toolTip;
}

bool PanelStatusBar::isPanelClickable(int index) const {
    return index >= 0 && index < panelCount() && m_panels[index].desc.clickable;
}

void PanelStatusBar::setPanelWidth(int index, int width) {
    if (index < 0 || index >= panelCount())
        return;
    // Any width change lays out all the panels again, because a stretching panel's share depends
    // on every fixed width.
    m_panels[index].desc.width = width;
    relayout();
}

void PanelStatusBar::setGaugePosition(int position) {
    // The position is clamped first, so 150 stores 100, and setting the clamped value again does
    // nothing. One value-change event is sent for each gauge panel, with that panel as its child.
    position = std::clamp(position, 0, 100);
    if (position == m_gaugePosition)
        return;
    m_gaugePosition = position;
    updateGauges();
    if (QAccessible::isActive()) {
        for (int i = 0; i < panelCount(); ++i) {
            if (m_panels[i].desc.kind != PanelKind::Gauge)
                continue;
            QAccessibleValueChangeEvent changed(this, m_gaugePosition);
            changed.setChild(i);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

int PanelStatusBar::gaugePosition() const {
    return m_gaugePosition;
}

void PanelStatusBar::setGaugeStyle(GaugeStyle style) {
    if (style == m_gaugeStyle)
        return;
    m_gaugeStyle = style;
    // A style change starts the marquee again from the left edge and starts or stops the timer to
    // match the new style.
    m_marqueeOffset = 0;
    updateAnimation();
    updateGauges();
}

PanelStatusBar::GaugeStyle PanelStatusBar::gaugeStyle() const {
    return m_gaugeStyle;
}

void PanelStatusBar::setGaugeVisible(bool visible) {
    if (visible == m_gaugeVisible)
        return;
    m_gaugeVisible = visible;
    updateAnimation();
    updateGauges();
}

bool PanelStatusBar::isGaugeVisible() const {
    return m_gaugeVisible;
}

QSize PanelStatusBar::sizeHint() const {
    int width = 0;
    for (int w : m_widths)
        width += std::max(w, 0) + kGap;
    return QSize(width, height());
}

QSize PanelStatusBar::minimumSizeHint() const {
    // There is no minimum width, so a layout may make the bar narrower than its panels.
    return QSize(0, height());
}

// Events are built only while an accessibility client is active, and the panel's index is used as
// the child id.
void PanelStatusBar::notifyAccessibleChange(int index, QAccessible::Event what) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent changed(this, what);
    changed.setChild(index);
    QAccessible::updateAccessibility(&changed);
}

// Repaints only the gauge panels' rectangles. Timer ticks and gauge changes use this.
void PanelStatusBar::updateGauges() {
    for (int i = 0; i < panelCount(); ++i) {
        if (m_panels[i].desc.kind == PanelKind::Gauge)
            update(panelRect(i));
    }
}

void PanelStatusBar::updateAnimation() {
    // The timer runs only while the style is Animated, the gauge is visible and the widget is
    // shown. It is started only when it is not already running, so repeated calls do not restart
    // its interval.
    const bool animate = m_gaugeStyle == GaugeStyle::Animated && m_gaugeVisible && isVisible();
    if (animate && !m_marqueeTimer->isActive())
        m_marqueeTimer->start();
    else if (!animate)
        m_marqueeTimer->stop();
}

void PanelStatusBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateAnimation();
}

void PanelStatusBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimation();
}

int PanelStatusBar::panelAt(const QPoint& pos) const {
    for (int i = 0; i < panelCount(); ++i) {
        if (panelRect(i).contains(pos))
            return i;
    }
    return -1;
}

// The text is elided on the right to fit kTextInset inside each side of the bevel. A panel too
// narrow for any text gets only its bevel.
void PanelStatusBar::paintTextPanel(QPainter& painter, const QRect& rect, const PanelState& panel) const {
    drawSunkenBevel(painter, rect, palette());
    const QRect textRect = rect.adjusted(kTextInset, 1, -kTextInset, -1);
    if (panel.text.isEmpty() || textRect.width() <= 0)
        return;
    const QString shown = fontMetrics().elidedText(panel.text, Qt::ElideRight, textRect.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, static_cast<int>(panel.desc.alignment | Qt::TextSingleLine), shown);
}

void PanelStatusBar::paintGauge(QPainter& painter, const QRect& rect) const {
    drawSunkenBevel(painter, rect, palette());
    if (!m_gaugeVisible)
        return;
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (inside.isEmpty())
        return;
    painter.fillRect(inside, palette().color(QPalette::Base));

    if (m_gaugeStyle == GaugeStyle::Animated) {
        // A short train of blocks running from left to right and coming round again.
        const int train = kMarqueeBlocks * (kMarqueeBlock + kMarqueeBlockGap);
        // The period is the inner width plus the length of the train, so the offset wraps once the
        // train has left on the right, and it enters again from the left. Five blocks of 7 + 2 px
        // make a 45 px train, so a 200 px gauge repeats every 245 px, about 4.9 s.
        const int period = inside.width() + train;
        // m_marqueeOffset only grows, and the modulo keeps start between the left edge minus the
        // train and the left edge plus the inner width.
        const int start = inside.left() - train + (m_marqueeOffset % std::max(period, 1));
        painter.save();
        // The blocks are clipped one pixel inside the filled area, which leaves a Base border
        // around them.
        painter.setClipRect(inside.adjusted(1, 1, -1, -1));
        for (int block = 0; block < kMarqueeBlocks; ++block) {
            const int x = start + block * (kMarqueeBlock + kMarqueeBlockGap);
            painter.fillRect(QRect(x, inside.top() + 2, kMarqueeBlock, inside.height() - 4), gaugeColor());
        }
        painter.restore();
        return;
    }

    // The filled width is rounded down: 37% of a 150 px gauge fills 55 px.
    const int filled = inside.width() * m_gaugePosition / 100;
    const QRect bar(inside.left(), inside.top(), filled, inside.height());
    painter.fillRect(bar, gaugeColor());

    // The percentage is in the highlighted-text colour over the bar and in the text colour over
    // the empty part, so it reads at any position and in any palette.
    const QString text = QString::number(m_gaugePosition) + u'%';
    painter.save();
    painter.setClipRect(bar);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(inside, Qt::AlignCenter, text);
    // The second clip starts one pixel past the bar's right edge and covers the rest of the inner
    // width. At 0% it starts at the left edge and covers the whole gauge.
    painter.setClipRect(QRect(bar.right() + 1, inside.top(), inside.width() - filled, inside.height()));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(inside, Qt::AlignCenter, text);
    painter.restore();
}

// Every panel is drawn on each paint event, and the partial update() calls limit what reaches the
// screen. A panel with an empty rectangle, such as a stretching panel with no room left, is
// skipped.
void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < panelCount(); ++i) {
        const PanelState& panel = m_panels[i];
        const QRect rect = panelRect(i);
        if (rect.isEmpty())
            continue;
        switch (panel.desc.kind) {
        case PanelKind::Text:
            paintTextPanel(painter, rect, panel);
            break;
        case PanelKind::Picture:
            if (!panel.pixmap.isNull()) {
                // The picture is centred by its device-independent size, so a 2x pixmap takes the
                // same space as a 1x one.
                const QSizeF size = panel.pixmap.deviceIndependentSize();
                const QPointF topLeft(rect.left() + (rect.width() - size.width()) / 2.0,
                                      rect.top() + (rect.height() - size.height()) / 2.0);
                painter.drawPixmap(topLeft.toPoint(), panel.pixmap);
            }
            break;
        case PanelKind::Gauge:
            paintGauge(painter, rect);
            break;
        }
    }
}

void PanelStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    // A left-button release over a clickable panel emits panelClicked and is accepted. Any other
    // release goes to QWidget's handler.
    if (event->button() == Qt::LeftButton) {
        const int index = panelAt(event->position().toPoint());
        if (index >= 0 && m_panels[index].desc.clickable) {
            emit panelClicked(index);
            event->accept();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

bool PanelStatusBar::event(QEvent* event) {
    // The tip is tied to the panel's rectangle, so it goes away when the mouse leaves that panel.
    // A panel with no tooltip hides any tip that is showing. The event counts as handled either
    // way.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = panelAt(help->pos());
        if (index >= 0 && !m_panels[index].desc.toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_panels[index].desc.toolTip, this, panelRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    // Panel widths and the bar's height follow the font, so a font change lays the panels out
    // again.
    if (event->type() == QEvent::FontChange)
        relayout();
    return QWidget::event(event);
}

} // namespace qb
