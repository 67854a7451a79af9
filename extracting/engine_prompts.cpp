/*
 * Answers questions the engine raises mid-operation by filling in the struct it passes. A password
 * prompt supplies a new password and a retry, or declines. The disk prompt marks a disk as
 * inserted only on OK. The medium prompt maps Form5's choice to an engine action.
 */
#include "extracting/engine_prompts.h"

#include "app/window_context.h"
#include "engine/engine_events.h"
#include "extracting/medium_info_dialog.h"
#include "platform/platform_services.h"

using namespace Qt::StringLiterals;

namespace qb {

void askPassword(WindowContext& window, engine::InvalidPasswordArgs& question) {
    const std::optional<QString> answer =
        window.platform().inputText(u"Type a correct password"_s, u"Here:"_s, u"Lwfqkyz Gftzwazb"_s);
    if (!answer) {
        // Cancelling the prompt stops further retries.
        question.bRetry = false;
        return;
    }
    // The answer is cut to 255 characters before conversion.
    question.sNewPassword = answer->left(255).toStdString();
    question.bRetry = true;
}

void askDisk(WindowContext& window, engine::InsertDiskArgs& question) {
    const QString text = question.lDiskNumber == 0
                             ? u"This file is part of a multidisk zip file. Please insert the last disk of the set."_s
                             : u"Please insert disk #"_s + QString::number(question.lDiskNumber) + u'.';
    const MessageButton pressed =
        window.platform().showMessage(u"Information"_s, text, MessageIcon::Information, OkButton | CancelButton);
    // On Cancel, bDiskInserted keeps whatever value the engine gave it.
    if (pressed == OkButton)
        question.bDiskInserted = true;
}

void askMedium(WindowContext& window, engine::DiskNotEmptyArgs& question) {
    MediumInfoDialog& dialog = *window.dialogs().Form5;
    // Only the buttons set a choice, so closing the dialog any other way leaves NoChoice, which
    // the default branch turns into Abort.
    dialog.resetChoice();
    window.platform().showModal(dialog);
    switch (dialog.choice()) {
    case MediumInfoDialog::Append: question.xAction = engine::DiskNotEmptyAction::Append; break;
    case MediumInfoDialog::Erase: question.xAction = engine::DiskNotEmptyAction::Erase; break;
    default: question.xAction = engine::DiskNotEmptyAction::Abort; break;
    }
}

}  // namespace qb
