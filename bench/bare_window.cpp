// The floor "window-bench --start" times the program against: a Qt program
// that does nothing but show its window.
//
//   bare-window --empty   an empty main window
//   bare-window --full    a main window with what the program's window
//                         holds at start: six menus of 80 items in all, a
//                         toolbar of 14 buttons with pictures, two text
//                         panes with scroll bars and a status line
//
// It runs until it is ended; window-probe.so, preloaded, takes its moments
// and ends it, as it does the program.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <cstdio>
#include <cstring>

namespace {

// A toolbar picture as the program has its pictures: a PNG read at start.
QIcon decodedPicture(int n) {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setBrush(QColor::fromHsv((n * 25) % 360, 160, 200));
        p.drawEllipse(2, 2, 28, 28);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QImage decoded;
    decoded.loadFromData(png, "PNG");
    return QIcon(QPixmap::fromImage(decoded));
}

void fill(QMainWindow& window) {
    static const char* const menus[] = {"&File", "&Edit", "&Search", "&View", "&Options", "&Help"};
    static const int counts[] = {18, 14, 12, 16, 12, 8};
    for (int m = 0; m < 6; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(menus[m]));
        for (int i = 0; i < counts[m]; ++i) {
            QAction* item = menu->addAction(QStringLiteral("Menu item %1").arg(i + 1));
            if (i % 3 == 0) item->setCheckable(true);
        }
    }
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    for (int i = 0; i < 14; ++i) tools->addAction(decodedPicture(i), QStringLiteral("Button %1").arg(i + 1));
    auto* panes = new QSplitter(&window);
    for (int i = 0; i < 2; ++i) {
        auto* pane = new QPlainTextEdit(panes);
        pane->setReadOnly(true);
        pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    window.setCentralWidget(panes);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready")));
}

}  // namespace

int main(int argc, char** argv) {
    const bool full = argc == 2 && std::strcmp(argv[1], "--full") == 0;
    if (argc != 2 || (!full && std::strcmp(argv[1], "--empty") != 0)) {
        std::fprintf(stderr, "usage: bare-window --empty | --full\n");
        return 2;
    }
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("BareWindow"));
    if (full) fill(window);
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
