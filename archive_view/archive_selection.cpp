/*
 * Collects the selected archive rows for commands: selectedArchiveTexts reads each selected row's
 * entryText, and addSelectedToScratch appends those texts to Memo1 one by one.
 */
#include "archive_view/archive_selection.h"

#include "app/window_context.h"
#include "archive_view/archive_list_model.h"
#include "widgets/report_list_view.h"

namespace qb {

QStringList selectedArchiveTexts(WindowContext& window, int column) {
    QStringList texts;
    for (int row : window.archiveList().selectedRows())
        texts << window.archiveModel().entryText(row, column);
    return texts;
}

void addSelectedToScratch(WindowContext& window, int column) {
    for (const QString& text : selectedArchiveTexts(window, column))
        window.Memo1.add(text);
}

}  // namespace qb
