// The names behind the link-thumbnail scan: images refused as buttons, spacers,
// arrows and other junk, the images kept only at a picture's size, a tracking
// pixel, and the search-result hosts whose result links are unwrapped. Entries are
// written without digits: they are matched against image URLs whose digits were
// removed. The tests read the same names, so a name is written down only here.
#pragma once

#include "files-urls/LinkAcceptanceTables.h"

#include <QStringView>
#include <iterator>

namespace orvel::thumbnailtables {

// Endings of GIF images that never stand for a link.
inline constexpr const char16_t* junkGifs[] = {
    u"download.gif", u"prev.gif", u"next.gif", u"previous.gif", u"spacer.gif", u"space.gif", u"filler.gif",
    u"arrow.gif", u"_logo.gif", u"/rep.gif", u"/freevid_.gif", u"click.gif", u"triangle.gif", u"video_blank.gif",
    u"dload.gif", u"/dl.gif", u"/down.gif", u"/d.gif", u"/image.gif", u"addtomyyahoo.gif", u"play.gif",
    u"watch.gif", u"but.gif", u"qtime.gif", u"listen_off.gif", u"vcast_full.gif", u"video.gif", u"header_.gif",
    u"_button.gif", u"_butt.gif", u"icon_MOV_small.gif", u"wallpaper.gif", u"bfreecam.gif", u"freepreview.gif",
    u"videopreview.gif", u"freevid.gif", u"/preview.gif", u"typebig-.gif", u"typesm-.gif", u"body_iioii_.gif",
    u"ipod_n.gif", u"hdv_n.gif", u"wmv_n.gif", u"mov_n.gif", u"wmv.gif", u"avi.gif", u"sampledivx.gif",
    u"samplempeg.gif", u"clickhere.gif", u"/ani.gif", u"/movie.gif", u"/movie_.gif", u"_movie.gif", u"/mov_.gif",
    u"-sample.gif", u"_sample.gif", u"/sample.gif", u"_videotour.gif", u"trailer.gif", u"trailerb.gif",
    u"trailers.gif", u"trailersmall.gif", u"trailerlink.gif", u"watchtrail.gif", u"_r_c.gif", u"_but_viewt.gif",
    u"index_.gif", u"template_.gif", u"/free.gif", u"/mp.gif", u"box.gif", u"/part.gif", u"/view.gif",
    u"/email.gif", u"/check.gif", u"/scene.gif", u"/divx.gif", u"/wmv.gif", u"/qt.gif", u"/ipod.gif",
    u"_close.gif", u"/bar.gif", nullptr};

// Endings of JPEG images that are always buttons or player frames.
inline constexpr const char16_t* junkJpegs[] = {
    u"button.jpg", u"button_.jpg", u"IKONA.jpg", u"clickmovie.jpg", u"_download.jpg", u"vidbar.jpg",
    u"/sitessm_.jpg", u"/play-sample.jpg", u"playtrailer.jpg", u"-trailer.jpg", u"_trailer.jpg", u"/trailer.jpg",
    u"trailer_.jpg", u"MGP_.jpg", u"../preview.jpg", u"player_.jpg", u"/watch.jpg", u"free_clip.jpg",
    u"tour_updates_.jpg", u"/pl_t.jpg", u"/box.jpg", u"/newwindow.jpg", u"/gl.jpg", u"_common/typec-.jpg",
    u"/trailer_icon.jpg", nullptr};

// Endings of JPEG images that are pictures only when the tag gives them a picture's size.
inline constexpr const char16_t* sizedJpegs[] = {u"/mpeg.jpg",    u"/wmv.jpg", u"/mov.jpg",
                                                 u"/videos_.jpg", u"_r_c.jpg", u"player.jpg", nullptr};

// Endings of PNG images (matched with their digits).
inline constexpr const char16_t* junkPngs[] = {u"_button.png", u"thumbnail_movie.png", u"footer_download.png",
                                               u"flow/pink.png", nullptr};

// A video site's tracking pixels, found in a GIF's digit-free URL (case-sensitive).
inline constexpr QStringView trackingPixelPath = u"stats.videohost.com/pixel-";

// The smallest picture a sized JPEG may be, and the widest and tallest shape.
inline constexpr qint64 minimumPictureWidth = 150;
inline constexpr qint64 minimumPictureHeight = 120;
inline constexpr double widestPicture = 2.0;
inline constexpr double tallestPicture = 0.5;

// Hosts of search-result pages (a portal's result host, an engine's domain, a law
// search engine), compared ignoring case with the page's host.
inline constexpr QStringView portalSearchHost = u"search.yahoo.com";
inline constexpr QStringView searchResultHosts[] = {portalSearchHost, linktables::engineDName,
                                                    linktables::legalSearchHost};

static_assert(std::size(junkGifs) - 1 == 82);
static_assert(std::size(junkJpegs) - 1 == 25);
static_assert(std::size(sizedJpegs) - 1 == 6);
static_assert(std::size(junkPngs) - 1 == 4);

}  // namespace orvel::thumbnailtables
