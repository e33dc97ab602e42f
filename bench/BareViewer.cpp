// The benchmarks' plain Qt viewer: the least a Qt program does to show picture files,
// each in a window of its own titled with the file's name. It decodes on its main thread
// with QImageReader (at Qt's own allocation limit) and shows each picture at its pixel
// size in a QLabel; a picture it cannot read gets no window but "Failed: " and the
// reader's error on its standard error, as our log has it.
#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE...\n", argv[0]);
        return 2;
    }
    std::vector<std::unique_ptr<QLabel>> windows;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "Failed: %s: %s\n", argv[i], qPrintable(reader.errorString()));
            continue;
        }
        auto label = std::make_unique<QLabel>();
        label->setWindowTitle(QFileInfo(path).fileName());
        label->setPixmap(QPixmap::fromImage(image));
        label->show();
        windows.push_back(std::move(label));
    }
    return app.exec();
}
