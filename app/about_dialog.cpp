/*
 * Builds the About box: the application icon at 64 pixels to the left of a text column with the
 * program name and version, a description line and the two contact lines. The version comes from
 * QCoreApplication, so it is empty unless it was set beforehand. The dialog's size is fixed to its
 * size hint, and a mouse press it receives accepts it.
 */
#include "app/about_dialog.h"

#include "widgets/icons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qb {

QString homePageAddress() { return u"https://quillbark.org/"_s; }

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"Form6"_s);
    setWindowTitle(u"About Quillbark"_s);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(applicationIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);
    auto* text = new QVBoxLayout;
    // The title uses rich text for the bold name and appends the application version set by
    // nameApplication.
    auto* title = new QLabel(u"<b>Quillbark</b> %1"_s.arg(QCoreApplication::applicationVersion()), this);
    title->setObjectName(u"ProductName"_s);
    text->addWidget(title);
    text->addWidget(new QLabel(u"The archive tool for the Linux desktop."_s, this));
    text->addSpacing(8);
    text->addWidget(new QLabel(u"Home page: %1"_s.arg(homePageAddress()), this));
    text->addWidget(new QLabel(u"Bug reports and ideas: the issue tracker on the home page"_s, this));
    text->addStretch();
    layout->addLayout(text);
    // Taken after every label is in the layout, so the fixed size fits all the text and the box
    // cannot be resized.
    setFixedSize(sizeHint());
}

// The base handler runs first, then the dialog is accepted: any press the dialog itself receives
// closes it.
void AboutDialog::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    accept();
}

}  // namespace qb
