// What the screen really shows, read back from the X display's root window: the
// benchmarks that time a picture's way onto the screen check with it that ours and the
// peer both put the picture's pixels there.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

inline xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Where a mapped window of the window manager's client list whose own area has the size
// lies on the screen (root coordinates); an empty rectangle while there is none.
inline QRect clientWindowOfSize(xcb_connection_t* c, xcb_window_t root, QSize size) {
    static const xcb_atom_t clientList = atomNamed(c, "_NET_CLIENT_LIST");
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (!list) return {};
    std::vector<xcb_window_t> windows;
    if (list->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        windows.assign(ids, ids + xcb_get_property_value_length(list) / 4);
    }
    std::free(list);
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (xcb_window_t w : windows) {
        geometries.push_back(xcb_get_geometry(c, w));
        attributes.push_back(xcb_get_window_attributes(c, w));
    }
    QRect found;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometries[i], nullptr);
        xcb_get_window_attributes_reply_t* attribute = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
        if (found.isEmpty() && geometry && attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE &&
            geometry->width == size.width() && geometry->height == size.height()) {
            xcb_translate_coordinates_reply_t* at =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windows[i], root, 0, 0), nullptr);
            if (at) found = QRect(at->dst_x, at->dst_y, size.width(), size.height());
            std::free(at);
        }
        std::free(geometry);
        std::free(attribute);
    }
    return found;
}

// Whether a window of the window manager's client list is mapped, whatever its size.
inline bool anyClientWindowShown(xcb_connection_t* c, xcb_window_t root) {
    static const xcb_atom_t clientList = atomNamed(c, "_NET_CLIENT_LIST");
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (!list) return false;
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    if (list->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
        for (int i = 0; i < xcb_get_property_value_length(list) / 4; ++i) attributes.push_back(xcb_get_window_attributes(c, ids[i]));
    }
    std::free(list);
    bool shown = false;
    for (const xcb_get_window_attributes_cookie_t& cookie : attributes) {
        xcb_get_window_attributes_reply_t* attribute = xcb_get_window_attributes_reply(c, cookie, nullptr);
        shown = shown || (attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE);
        std::free(attribute);
    }
    return shown;
}

// The share (0 to 1) of the screen's pixels in `area` (root coordinates, cut to the
// screen) that show the picture scaled to the area, within a few levels in each colour,
// over a grid of `lines` rows of which every eighth pixel counts; -1 when nothing of the
// area could be read. Two decoders and a scaling differ by a few levels; an empty, black or
// half-drawn window, or another picture, misses most points. A small window lying over
// the area (a menu bar) takes only its share.
inline double shareOnScreen(xcb_connection_t* c, xcb_window_t root, QRect area, const QImage& picture,
                            int lines = 16) {
    xcb_get_geometry_reply_t* screen = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    if (!screen) return -1;
    const QRect visible = area & QRect(0, 0, screen->width, screen->height);
    std::free(screen);
    if (visible.isEmpty() || picture.isNull() || area.isEmpty()) return -1;
    std::vector<int> rows;
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int i = 0; i < lines; ++i) {
        const int y = visible.top() + int((i + 0.5) * visible.height() / lines);
        rows.push_back(y);
        cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(visible.left()),
                                        std::int16_t(y), std::uint16_t(visible.width()), 1, ~0u));
    }
    long same = 0, count = 0;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(c, cookies[i], nullptr);
        if (!image) continue;
        // A 24-bit screen keeps each pixel in 32 bits, blue first.
        const std::uint8_t* data = xcb_get_image_data(image);
        if (image->depth >= 24 && xcb_get_image_data_length(image) >= visible.width() * 4) {
            const qint64 py = std::min<qint64>(picture.height() - 1,
                                               qint64(rows[i] - area.top()) * picture.height() / area.height());
            for (int x = 0; x < visible.width(); x += 8) {
                const qint64 px = std::min<qint64>(
                    picture.width() - 1, qint64(visible.left() + x - area.left()) * picture.width() / area.width());
                const QRgb expected = picture.pixel(int(px), int(py));
                const std::uint8_t* p = data + 4 * x;
                const int difference = std::max({std::abs(p[2] - qRed(expected)), std::abs(p[1] - qGreen(expected)),
                                                 std::abs(p[0] - qBlue(expected))});
                same += difference <= 24;
                ++count;
            }
        }
        std::free(image);
    }
    return count ? double(same) / double(count) : -1;
}

// From this share on, the screen shows the picture.
constexpr double SamePicture = 0.9;

// The whole screen as it is now, read row by row from the root window (a 24-bit screen);
// a null image when it cannot be read. Kept when a run fails, to see what was shown.
inline QImage screenImage(xcb_connection_t* c, xcb_window_t root) {
    xcb_get_geometry_reply_t* screen = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr);
    if (!screen) return {};
    QImage shot(screen->width, screen->height, QImage::Format_RGB32);
    std::free(screen);
    for (int y = 0; y < shot.height(); ++y) {
        xcb_get_image_reply_t* row = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, std::int16_t(y), std::uint16_t(shot.width()), 1, ~0u),
            nullptr);
        if (!row) return {};
        if (row->depth >= 24 && xcb_get_image_data_length(row) >= shot.width() * 4)
            std::memcpy(shot.scanLine(y), xcb_get_image_data(row), std::size_t(shot.width()) * 4);
        std::free(row);
    }
    return shot;
}

}  // namespace bench
