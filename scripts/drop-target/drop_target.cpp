// drop_target FOLDER: a small Qt window that takes files dropped on it and
// moves them into FOLDER, as a file manager does with a move. For trying the
// drag-out by hand; prints one line per file it took.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace {

class Target : public QLabel {
public:
    explicit Target(const QString& folder) : m_folder(folder) {
        setText(QStringLiteral("Drop files here"));
        setAlignment(Qt::AlignCenter);
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drop-target"));
        resize(400, 300);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")) &&
            (event->possibleActions() & Qt::MoveAction)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        }
    }
    void dropEvent(QDropEvent* event) override {
        for (const QUrl& url : event->mimeData()->urls()) {
            const QString from = url.toLocalFile();
            const QString to = QDir(m_folder).filePath(QFileInfo(from).fileName());
            const bool moved = QFile::rename(from, to);
            std::printf("%s %s -> %s\n", moved ? "moved" : "FAILED", qPrintable(from), qPrintable(to));
            std::fflush(stdout);
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

private:
    QString m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: drop_target FOLDER\n");
        return 2;
    }
    Target target(QString::fromLocal8Bit(argv[1]));
    target.show();
    return app.exec();
}
