/*
 * Declares the Qt desktop implementation of the platform services interface, whose dialog methods
 * open over a parent window that may be attached after construction.
 */
#pragma once
// QtPlatformServices: the desktop implementation of PlatformServices.

#include "platform/platform_services.h"

#include <QPointer>

namespace qb {

class QtPlatformServices final : public PlatformServices {
public:
    // Dialogs are owned by `parentWindow` (may be set later, once it exists).
    explicit QtPlatformServices(QWidget* parentWindow = nullptr);
    // Each later dialog uses the new window; passing nullptr shows them without a parent.
    void setParentWindow(QWidget* parentWindow);

    MessageButton showMessage(const QString& caption, const QString& text, MessageIcon icon,
                              int buttons) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& filters) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& filters,
                                          const QString& suggestedPath, ReplacePrompt prompt) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initialText) override;
    int showModal(QDialog& dialog) override;
    int dragOut(QWidget& source, QMimeData* data) override;
    bool openWithShell(const QString& pathOrUrl) override;
    bool startTextEditor(const QString& path) override;
    void beep() override;
    QString desktopFolder() override;
    QString temporaryFolder() override;
    QString executableFolder() override;
    QString configFolder() override;
    QList<Volume> mountedVolumes() override;

private:
    // A QPointer turns to nullptr when the window is destroyed, so later dialogs open without a
    // parent rather than over a deleted widget.
    QPointer<QWidget> m_parent;
};

}  // namespace qb
