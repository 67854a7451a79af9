/*
 * Builds what assistive tools see of a PanelStatusBar: a factory gives each bar an interface with
 * role StatusBar whose children are small interfaces, one per painted panel. The bar's interface
 * creates each child on first request, registers it with the accessibility cache by id and deletes
 * those ids when it goes. A child keeps only a guarded pointer to the bar and its index, and reads
 * kind, text, tooltip, rectangle and gauge state from the bar on every call, so it never holds
 * stale panel data. installPanelStatusBarAccessibility() puts the factory in place, once per
 * process.
 */
#include "widgets/panel_status_bar_accessible.h"

#include "widgets/panel_status_bar.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

using namespace Qt::StringLiterals;

namespace qb {

namespace {

using Kind = PanelStatusBar::PanelKind;

// One panel. It holds no QObject of its own, so the bar's interface registers it with the
// accessibility cache and removes it when the bar's interface goes.
class PanelAccessible : public QAccessibleInterface,
                        public QAccessibleValueInterface,
                        public QAccessibleActionInterface {
public:
    PanelAccessible(PanelStatusBar* bar, int index) : m_bar(bar), m_index(index) {}

    // The QPointer turns null when the bar is destroyed, so a child a tool still holds reports
    // itself invalid; an index past the bar's panel count is invalid too.
    bool isValid() const override { return m_bar && m_index < m_bar->panelCount(); }
    // With no QObject the cache cannot tie this interface's life to an object, which is why the
    // bar's interface deletes it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        if (!m_bar)
            return nullptr;
        // The panel lives in the bar's top-level widget; its window handle is null until that
        // widget has a native window.
        const QWidget* top = m_bar->window();
        return top ? top->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    // Each kind answers a different set of texts and gives an empty string for the rest; a gauge
    // at position 40, for example, answers Value with "40%".
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const QString toolTip = m_bar->panelToolTip(m_index);
        switch (kind()) {
        case Kind::Text:
            if (t == QAccessible::Name)
                return m_bar->panelText(m_index).trimmed();
            if (t == QAccessible::Description)
                return toolTip;
            return {};
        case Kind::Gauge:
            if (t == QAccessible::Name)
                return toolTip;
            if (t == QAccessible::Value)
                return QString::number(m_bar->gaugePosition()) + u'%';
            return {};
        case Kind::Picture:
            if (t == QAccessible::Name)
                return toolTip;
            return {};
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    // panelRect() is in the bar's coordinates and tools expect screen coordinates, so only the
    // corner is mapped; the size carries over as it is.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = m_bar->panelRect(m_index);
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }

    // A picture is a Button only while it is clickable, which matches the Press action
    // interface_cast() offers for it.
    QAccessible::Role role() const override {
        if (!isValid())
            return QAccessible::NoRole;
        switch (kind()) {
        case Kind::Text: return QAccessible::StaticText;
        case Kind::Gauge: return QAccessible::ProgressBar;
        case Kind::Picture: return clickable() ? QAccessible::Button : QAccessible::Graphic;
        }
        return QAccessible::NoRole;
    }

    // A panel is invisible when the bar is hidden, when layout left it no width, or when it is a
    // hidden gauge; only pictures are not read-only, and an animated gauge reports busy.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool hiddenGauge = kind() == Kind::Gauge && !m_bar->isGaugeVisible();
        if (!m_bar->isVisible() || m_bar->panelRect(m_index).width() <= 0 || hiddenGauge)
            s.invisible = true;
        if (!m_bar->isEnabled())
            s.disabled = true;
        s.readOnly = kind() != Kind::Picture;
        if (kind() == Kind::Gauge && m_bar->gaugeStyle() == PanelStatusBar::GaugeStyle::Animated)
            s.busy = true;
        return s;
    }

    // Tools learn what a panel supports from here: the value interface only for a gauge and the
    // action interface only for a clickable picture; every other request gets null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && isValid() && kind() == Kind::Gauge)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface && isValid() && clickable())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The gauge's value: read-only, 0 to 100.
    QVariant currentValue() const override { return isValid() ? m_bar->gaugePosition() : 0; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    // A clickable picture's one action.
    QStringList actionNames() const override { return {pressAction()}; }
    // The Press action emits the same signal a left click on the panel does, and only while the
    // panel is still a clickable picture.
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid() && clickable())
            emit m_bar->panelClicked(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // These dereference m_bar without a check; each caller above tests isValid() first.
    Kind kind() const { return m_bar->panelKind(m_index); }
    bool clickable() const { return kind() == Kind::Picture && m_bar->isPanelClickable(m_index); }

    QPointer<PanelStatusBar> m_bar;
    int m_index;
};

// The bar's own interface: a QAccessibleWidget with role StatusBar whose children are the painted
// panels, not child widgets.
class PanelStatusBarAccessible : public QAccessibleWidget {
public:
    explicit PanelStatusBarAccessible(PanelStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    // A zero id marks a slot whose child was never asked for, so only the registered ones are
    // deleted.
    ~PanelStatusBarAccessible() override {
        for (QAccessible::Id id : m_childIds) {
            if (id != 0)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return bar()->panelCount(); }

    // Children are made on demand and kept by id, so repeated calls hand a tool the same object.
    // For example, a first request for index 2 on an empty vector grows it to three zero slots and
    // registers panel 2 alone.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (m_childIds.size() <= static_cast<size_t>(index))
            m_childIds.resize(static_cast<size_t>(index) + 1, 0);
        QAccessible::Id& id = m_childIds[static_cast<size_t>(index)];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new PanelAccessible(bar(), index));
        return QAccessible::accessibleInterface(id);
    }

    // Only slots already created are compared; a child that was never made cannot have been handed
    // out.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < static_cast<int>(m_childIds.size()); ++i) {
            if (m_childIds[static_cast<size_t>(i)] != 0 &&
                QAccessible::accessibleInterface(m_childIds[static_cast<size_t>(i)]) == child)
                return i;
        }
        return -1;
    }

    // Tools pass screen coordinates, so the point is mapped into the bar first; a point in a gap
    // or outside every panel gives -1 and so null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const int index = bar()->panelAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    PanelStatusBar* bar() const { return static_cast<PanelStatusBar*>(widget()); }

    // mutable because child() is const yet fills in ids the first time each panel is asked for.
    mutable std::vector<QAccessible::Id> m_childIds;
};

// The class name is ignored and qobject_cast decides; any other object gets null, leaving it to
// other factories.
QAccessibleInterface* panelStatusBarFactory(const QString&, QObject* object) {
    if (auto* bar = qobject_cast<PanelStatusBar*>(object))
        return new PanelStatusBarAccessible(bar);
    return nullptr;
}

} // namespace

void installPanelStatusBarAccessibility() {
    // A function-local static is initialised only once, even with concurrent callers, so the
    // factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(panelStatusBarFactory);
        return true;
    }();
    (void)installed;
}

} // namespace qb
