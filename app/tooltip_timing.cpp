/*
 * Replaces Qt's tooltip timing for the whole application. A proxy style answers the wake-up delay
 * hint from a file-level value, and an application event filter reshows each tooltip with a fixed
 * display time. Only the first call made while a QApplication exists installs both; later calls
 * just change the values, which are read again on each tooltip.
 */
#include "app/tooltip_timing.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace qb {

namespace {

// These defaults stay until applyToolTipTiming runs. A negative duration leaves Qt's own
// length-based display time in force.
int g_wakeUpMs = 700;
int g_durationMs = -1;

class ToolTipTimingStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return g_wakeUpMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Shows tooltips with our display time instead of Qt's length-based one.
class ToolTipDurationFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || g_durationMs < 0)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets without their own tooltip text fall through to Qt's default handling.
        if (!widget || widget->toolTip().isEmpty())
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, g_durationMs);
        // Returning true keeps Qt from showing its own tooltip as well.
        return true;
    }
};

}  // namespace

void applyToolTipTiming(int wakeUpMs, int durationMs) {
    g_wakeUpMs = wakeUpMs;
    g_durationMs = durationMs;
    // The filter is parented to the application, so this pointer becomes null when the application
    // is destroyed.
    static QPointer<ToolTipDurationFilter> filter;
    // Without an application nothing is installed, but the values are still stored for a later
    // call that installs.
    if (filter || !qApp)
        return;
    QApplication::setStyle(new ToolTipTimingStyle);
    filter = new ToolTipDurationFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace qb
