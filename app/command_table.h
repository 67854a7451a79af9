#pragma once
// CommandTable: the main menu, the two pop-up menus and the toolbar, built from
// one table of items (captions, order, separators, shortcuts, tooltips). Each
// item is a QAction named after its item (objectName "Opennewarchive1", ...).
// The window wires a handler to each item whose command exists; an item with no
// handler stays disabled, so a missing command is visible, never a dead click.

#include <QHash>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

namespace qb {

class FlatToolBar;

class CommandTable {
public:
    // Builds the menu bar of `window`, both pop-up menus and the toolbar (added to `window`).
    explicit CommandTable(QMainWindow& window);

    // The item named `item` (its objectName); nullptr when there is none.
    QAction* action(const QString& item) const;

    // Runs `handler` when the item is triggered and enables the item.
    void wire(const QString& item, std::function<void()> handler);

    QMenu* archivePopup() const { return m_archivePopup; }
    QMenu* browserPopup() const { return m_browserPopup; }
    FlatToolBar* toolBar() const { return m_toolBar; }
    QMenuBar* menuBar() const { return m_menuBar; }

    // Every item of the table, menu and pop-up items and toolbar buttons alike.
    QList<QAction*> actions() const { return m_actions.values(); }

    // Shows or hides the toolbar to match the "View toolbar" item's check mark.
    void applyToolbarVisibility();

private:
    QAction* addItem(QMenu* menu, const QString& item, const QString& caption);
    void buildMainMenu(QMainWindow& window);
    void buildPopups(QMainWindow& window);
    void buildToolBar(QMainWindow& window);

    QHash<QString, QAction*> m_actions;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_archivePopup = nullptr;
    QMenu* m_browserPopup = nullptr;
    FlatToolBar* m_toolBar = nullptr;
};

}  // namespace qb
