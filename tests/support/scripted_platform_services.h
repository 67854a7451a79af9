#pragma once
// ScriptedPlatformServices: the test double of PlatformServices. Answers come
// from one queue, in the order the test scripted them; every question is
// recorded with its caption and text exactly. A question nobody scripted (or
// one of another kind than the next answer) fails the running test and gets a
// "cancel" answer, so a test never blocks on a modal window.

#include "platform/platform_services.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <variant>

namespace qb::test {

struct PlatformCall {
    QString kind;       // "message", "folder", "open", "save", "input", "modal", "drag"
    QString caption;    // message caption, dialog title, or the modal dialog's objectName
    QString text;       // message text, input prompt, file filters
    MessageIcon icon = MessageIcon::None;
    int buttons = 0;    // message buttons; for "save", 1 when the dialog asks before replacing
};

class ScriptedPlatformServices final : public PlatformServices {
public:
    // ---- Scripting the answers, in order. ----
    void answerMessage(MessageButton button);
    void answerFolder(std::optional<QString> folder);
    void answerOpenFile(std::optional<QString> file);
    void answerSaveFile(std::optional<QString> file);
    void answerInput(std::optional<QString> text);
    // `drive` may set the dialog's controls; it returns the dialog's result code.
    void answerModal(std::function<int(QDialog&)> drive);
    // `target` plays the drop target: it may read the offered data (or not, as
    // a cancelled drag) and returns the action taken.
    void answerDrag(std::function<int(QMimeData&)> target);

    // ---- What happened. ----
    const QList<PlatformCall>& calls() const { return m_calls; }
    QList<PlatformCall> callsOfKind(const QString& kind) const;
    int unusedAnswers() const { return static_cast<int>(m_answers.size()); }
    int beeps = 0;
    QStringList shellOpened;
    QStringList editorStarted;

    // ---- Fixed values for the non-interactive queries. ----
    QString desktop = QStringLiteral("/tmp/qb-desktop");
    QString temp = QStringLiteral("/tmp/");
    QString exeFolder = QStringLiteral("/tmp/qb-exe");
    QString config = QStringLiteral("/tmp/qb-config");
    QList<Volume> volumes;

    // PlatformServices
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
    void beep() override { ++beeps; }
    QString desktopFolder() override { return desktop; }
    QString temporaryFolder() override { return temp; }
    QString executableFolder() override { return exeFolder; }
    QString configFolder() override { return config; }
    QList<Volume> mountedVolumes() override { return volumes; }

private:
    using Answer = std::variant<MessageButton, std::optional<QString>, std::function<int(QDialog&)>,
                                std::function<int(QMimeData&)>>;
    struct Scripted {
        QString kind;
        Answer answer;
    };
    // Takes the next answer if it is of `kind`; records a test failure otherwise.
    std::optional<Answer> take(const QString& kind, const PlatformCall& call);

    std::deque<Scripted> m_answers;
    QList<PlatformCall> m_calls;
};

}  // namespace qb::test
