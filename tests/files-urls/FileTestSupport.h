// A temporary folder for tests on real files, on a file system that keeps user
// extended attributes when there is one: the system's temporary folder, else the
// folder the tests run in (the build folder), else the home folder.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "support/QtPrinters.h"

namespace testsupport {

inline bool keepsUserAttributes(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.xattr-probe"));
    QFile file(QFile::decodeName(probe));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.close();
    const bool ok = ::setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    ::unlink(probe.constData());
    return ok;
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList places{QDir::tempPath() + QStringLiteral("/files-urls-XXXXXX"),
                                 QDir::currentPath() + QStringLiteral("/files-urls-XXXXXX"),
                                 QDir::homePath() + QStringLiteral("/.files-urls-XXXXXX")};
        for (const QString& place : places) {
            auto dir = std::make_unique<QTemporaryDir>(place);
            if (!dir->isValid()) continue;
            const bool attributes = keepsUserAttributes(dir->path());
            if (!_dir || attributes) {
                _dir = std::move(dir);
                _attributes = attributes;
            }
            if (attributes) break;
        }
        ASSERT_TRUE(_dir && _dir->isValid());
        // The folder's own path without links, so that resolved paths compare equal.
        _root = QDir(_dir->path()).canonicalPath();
    }

    // Tests of extended attributes call this first.
    bool needsAttributes() const { return _attributes; }

    QString path(const QString& relative) const { return _root + u'/' + relative; }
    const QString& root() const { return _root; }

    QString write(const QString& relative, const QByteArray& bytes = QByteArray()) const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        file.write(bytes);
        return full;
    }

    QString folder(const QString& relative) const {
        const QString full = path(relative);
        QDir().mkpath(full);
        return full;
    }

    QString link(const QString& target, const QString& relative) const {
        const QString full = path(relative);
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()), 0);
        return full;
    }

    static QByteArray read(const QString& full) {
        QFile file(full);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList sorted(QStringList list) {
        std::sort(list.begin(), list.end());
        return list;
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QString _root;
    bool _attributes = false;
};

// Skips a test that needs user extended attributes where no file system here keeps them.
#define REQUIRE_USER_ATTRIBUTES()                                                                              \
    do {                                                                                                       \
        if (!needsAttributes())                                                                                \
            GTEST_SKIP() << "no file system here (temporary, build or home folder) keeps user extended attributes"; \
    } while (0)

// The event loop of the thread, for delayed work.
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_files_urls";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace testsupport
