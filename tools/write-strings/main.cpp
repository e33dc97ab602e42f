// Writes the strings tables of interface files: for each interface file named (all the
// ".ui" files of the resources folder when none is), English.lproj/<Name>.strings maps
// each of its texts to itself, and each language folder holding its own copy of the
// file gets the English texts mapped to that copy's.
//
//   write-strings <resources folder> [Name...]
#include "interface/InterfaceLocalization.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder> [interface file name...]\n", argv[0]);
        return 2;
    }
    // The interface files are loaded as widgets, which needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString resources = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!QFileInfo(resources).isDir()) {
        std::fprintf(stderr, "%s: no folder %s\n", argv[0], argv[1]);
        return 1;
    }
    QStringList names;
    for (int i = 2; i < argc; ++i) names.append(QString::fromLocal8Bit(argv[i]));
    if (names.isEmpty()) {
        for (const QFileInfo& file : QDir(resources).entryInfoList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name))
            names.append(file.completeBaseName());
    }
    const orvel::Bundle bundle(resources, QString());
    for (const QString& name : names) orvel::writeLocalizableStringsOfNibsNamed(name, bundle);
    return 0;
}
