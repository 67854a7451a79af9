/*
 * Plays back answers that a test queued for platform prompts and records every prompt asked. Each
 * answer call appends an answer tagged with its kind. Each prompt method records a PlatformCall
 * and consumes the front answer only when the tags match. On a mismatch or an empty queue it adds
 * a non-fatal gtest failure and returns a cancel-like result. Tests therefore queue answers in
 * exactly the order the code under test asks. Shell opens and editor starts are only appended to
 * public lists and report success.
 */
#include "support/scripted_platform_services.h"

#include <QDialog>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace qb::test {

void ScriptedPlatformServices::answerMessage(MessageButton button) { m_answers.push_back({u"message"_s, button}); }
void ScriptedPlatformServices::answerFolder(std::optional<QString> folder) { m_answers.push_back({u"folder"_s, folder}); }
void ScriptedPlatformServices::answerOpenFile(std::optional<QString> file) { m_answers.push_back({u"open"_s, file}); }
void ScriptedPlatformServices::answerSaveFile(std::optional<QString> file) { m_answers.push_back({u"save"_s, file}); }
void ScriptedPlatformServices::answerInput(std::optional<QString> text) { m_answers.push_back({u"input"_s, text}); }
void ScriptedPlatformServices::answerModal(std::function<int(QDialog&)> drive) {
    m_answers.push_back({u"modal"_s, std::move(drive)});
}
void ScriptedPlatformServices::answerDrag(std::function<int(QMimeData&)> target) {
    m_answers.push_back({u"drag"_s, std::move(target)});
}

// Matching calls in the order they were made, including unscripted ones.
QList<PlatformCall> ScriptedPlatformServices::callsOfKind(const QString& kind) const {
    QList<PlatformCall> out;
    for (const PlatformCall& c : m_calls)
        if (c.kind == kind)
            out.append(c);
    return out;
}

std::optional<ScriptedPlatformServices::Answer> ScriptedPlatformServices::take(const QString& kind,
                                                                               const PlatformCall& call) {
    // Recorded before the check, so a failed call still shows up in callsOfKind.
    m_calls.append(call);
    // A mismatched answer is left at the front, so later prompts of the expected kind still fail
    // until the queue matches again.
    if (m_answers.empty() || m_answers.front().kind != kind) {
        ADD_FAILURE() << "unscripted " << kind.toStdString() << ": caption \"" << call.caption.toStdString()
                      << "\", text \"" << call.text.toStdString() << "\""
                      << (m_answers.empty() ? std::string(" (no answers left)")
                                            : " (next answer is a " + m_answers.front().kind.toStdString() + ")");
        return std::nullopt;
    }
    // Since each answer method stores a value that fits its own tag, a matching tag means the
    // std::get in the caller finds that type.
    Answer a = std::move(m_answers.front().answer);
    m_answers.pop_front();
    return a;
}

MessageButton ScriptedPlatformServices::showMessage(const QString& caption, const QString& text, MessageIcon icon,
                                                    int buttons) {
    auto a = take(u"message"_s, {u"message"_s, caption, text, icon, buttons});
    if (!a)
        return (buttons & CancelButton) ? CancelButton : OkButton;
    return std::get<MessageButton>(*a);
}

std::optional<QString> ScriptedPlatformServices::chooseFolder(const QString& title) {
    auto a = take(u"folder"_s, {u"folder"_s, title, {}, MessageIcon::None, 0});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

std::optional<QString> ScriptedPlatformServices::chooseOpenFile(const QString& title, const QString& filters) {
    auto a = take(u"open"_s, {u"open"_s, title, filters, MessageIcon::None, 0});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

std::optional<QString> ScriptedPlatformServices::chooseSaveFile(const QString& title, const QString& filters,
                                                                const QString& suggestedPath, ReplacePrompt prompt) {
    // The text field packs both strings, so "*.zip" and "a.zip" become "*.zip | a.zip", and the
    // buttons field is 1 only when the replace prompt asks.
    auto a = take(u"save"_s, {u"save"_s, title, filters + u" | "_s + suggestedPath, MessageIcon::None,
                              prompt == ReplacePrompt::Ask ? 1 : 0});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

std::optional<QString> ScriptedPlatformServices::inputText(const QString& caption, const QString& prompt,
                                                           const QString& initialText) {
    auto a = take(u"input"_s, {u"input"_s, caption, prompt + u" | "_s + initialText, MessageIcon::None, 0});
    return a ? std::get<std::optional<QString>>(*a) : std::nullopt;
}

int ScriptedPlatformServices::showModal(QDialog& dialog) {
    // The dialog is never shown. Its object name and title identify it, and the scripted function
    // decides the result.
    auto a = take(u"modal"_s, {u"modal"_s, dialog.objectName(), dialog.windowTitle(), MessageIcon::None, 0});
    if (!a)
        return QDialog::Rejected;
    return std::get<std::function<int(QDialog&)>>(*a)(dialog);
}

int ScriptedPlatformServices::dragOut(QWidget& source, QMimeData* data) {
    // Takes ownership so the data is deleted on every return, scripted or not. The target function
    // only borrows it.
    std::unique_ptr<QMimeData> owned(data);
    auto a = take(u"drag"_s, {u"drag"_s, source.objectName(), data->formats().join(u' '), MessageIcon::None, 0});
    if (!a)
        return Qt::IgnoreAction;
    return std::get<std::function<int(QMimeData&)>>(*a)(*data);
}

bool ScriptedPlatformServices::openWithShell(const QString& pathOrUrl) {
    // Nothing is launched. The request is recorded and reported as successful.
    shellOpened.append(pathOrUrl);
    return true;
}

bool ScriptedPlatformServices::startTextEditor(const QString& path) {
    editorStarted.append(path);
    return true;
}

}  // namespace qb::test
