// The start-up benchmark's peer: the least a Qt program does to show a picture file in a
// window of its own. It decodes on its main thread with QImageReader and shows the
// picture at its pixel size in a QLabel.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE\n", argv[0]);
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QLabel label;
    label.setPixmap(QPixmap::fromImage(reader.read()));
    label.show();
    return app.exec();
}
