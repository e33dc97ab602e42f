// A picture view's tool tips: the text that describes the pinnet, and the numbering
// that keeps a text built late on another thread from replacing a newer one. The view
// owns it.
//
// A text is built under the view's URL-and-run lock (`ImageView::lock()`), the
// slide-show-files lock inside it; the window's own lock, taken for its title and
// comment, is a leaf.
#pragma once

#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <utility>

namespace glimmerdeck {

class ImageView;

class ViewToolTips {
public:
    explicit ViewToolTips(ImageView& view) : _view(view) {}
    ViewToolTips(const ViewToolTips&) = delete;
    ViewToolTips& operator=(const ViewToolTips&) = delete;

    // The tool tip of the window with this title and comment: the title, the picture's
    // pixel size, the modification text and the location (the shown file of a slide
    // show, a local picture's path with "~", else the URL's host and path), then the
    // comment after a blank line when there is one; empty while tool tips are off. Any
    // thread: the view is read under its locks.
    QString toolTipText(const QString& title, const QString& comment);
    // Renews the window's tool tip. Any thread: the text is built on the calling thread,
    // the widget is given it on the main thread.
    void setToolTip();

private:
    // The window's title and comment, as a text describes them.
    using Description = std::pair<QString, QString>;
    // The text, numbered (when asked) in the order the texts are built, with the
    // window's title and comment as `describe` answers them.
    QString buildToolTip(const std::function<Description()>& describe, quint64* serial);
    // Main thread: sets the window's tool tip unless a later text was set already.
    void showToolTip(const QString& text, quint64 serial);

    ImageView& _view;
    std::atomic<quint64> _serial{0};  // tool-tip texts built
    quint64 _shown = 0;               // the number of the text shown; main thread
};

// The tool-tip text: the title, the picture's pixel size, the modification text and the
// location, then the comment after a blank line when there is one.
QString toolTipFromParts(const QString& title, QSizeF pixels, const QString& modified, const QString& location,
                         const QString& comment);

}  // namespace glimmerdeck
