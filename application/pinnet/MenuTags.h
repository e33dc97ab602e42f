// The tags of menu items and controls: the interface files give an item a number that says
// what it acts on or which variant of its command it sends, and validation, the commands,
// the favorites menus and the inspector read it. The numbers stay in the files (they are
// their format); this is the one place the code names them. The table at the end lists
// each tag, or range of tags, with the commands whose items carry it, so that the files
// can be held to it.
#pragma once

#include <QtGlobal>

#include <limits>
#include <string_view>

namespace glimmerdeck::MenuTag {

// An item that acts on its pinnet (zoom, rotate, flip, tile, copy, save): enabled with one.
inline constexpr qint64 NeedsPinnet = 1;
// Enabled while any pinnet is open; no item carries it today.
inline constexpr qint64 AnyPinnet = 3;
inline constexpr qint64 MinimizeAll = 2;
inline constexpr qint64 CloseAll = 4;
inline constexpr qint64 PreviousFrame = 9;
inline constexpr qint64 NextFrame = 10;
inline constexpr qint64 OpenPasteboard = 11;
inline constexpr qint64 SwitchClicks = 13;
inline constexpr qint64 Replay = 14;
// Recording off, raw or filtered: this plus the recording mode.
inline constexpr qint64 RecordingBase = 15;
inline constexpr qint64 SwitchDragging = 18;
inline constexpr qint64 Reload = 19;
inline constexpr qint64 ReloadAll = 20;
// Stopped, waiting or running: this plus the run mode.
inline constexpr qint64 RunModeBase = 21;
// The same run modes for every pinnet; StopAll is their base.
inline constexpr qint64 StopAll = 24;
inline constexpr qint64 WaitForAll = 25;
inline constexpr qint64 StartAll = 26;
// A filter kind's item (menu item or the inspector's pop-up row): this plus the kind, up
// to LastFilterKindTag.
inline constexpr qint64 FilterKindBase = 30;
inline constexpr qint64 LastFilterKindTag = 96;
// The inspector's filter buttons.
inline constexpr qint64 RemoveAllFilters = 98;
inline constexpr qint64 RemoveLastFilter = 99;
inline constexpr qint64 FilterOfPopup = 100;  // applies the kind chosen in the pop-up
inline constexpr qint64 CustomMatrix = 104;   // applies the matrix typed in the fields
inline constexpr qint64 AddFavorite = 101;
inline constexpr qint64 OfFavorite = 102;    // updates or removes the pinnet's favorite
inline constexpr qint64 FavoriteItem = 103;  // a favorite in the favorites menus, given by the code
// One pinnet's level.
inline constexpr qint64 FrontLevel = 1001;
inline constexpr qint64 NormalLevel = 1002;
inline constexpr qint64 BackLevel = 1003;
// Every pinnet's level.
inline constexpr qint64 AllToBackLevel = 1004;
inline constexpr qint64 AllToNormalLevel = 1005;
inline constexpr qint64 AllToTopLevel = 1006;
// An interval item: this plus the seconds; every tag from here on is one.
inline constexpr qint64 IntervalBase = 10000;
// The inspector's item: untagged it shows or hides the panel, tagged it shows the tab of
// index tag minus InspectorTabBase.
inline constexpr qint64 ToggleInspector = 0;
inline constexpr qint64 InspectorTabBase = 1;
inline constexpr qint64 InspectorTabCount = 3;
// An opacity item: the item's pinnet, or every pinnet.
inline constexpr qint64 OpacityOfOne = 0;
inline constexpr qint64 OpacityOfAll = 1;
// A slide show's order, in the inspector and the preferences.
inline constexpr qint64 RandomOrder = 0;
inline constexpr qint64 SortedOrder = 1;
// A preference pop-up's rows (sizing modes, initial sizes, the default level) carry the
// value the preference stores, up to this.
inline constexpr qint64 LastStoredValue = 7;

struct Entry {
    std::string_view name;
    qint64 first, last;         // the tags, both included
    std::string_view commands;  // the actions of the items that carry them, each ending in ':'
    bool inFiles;               // false: given by the code, or carried by no item
};

inline constexpr Entry table[] = {
    {"NeedsPinnet", NeedsPinnet, NeedsPinnet,
     "zoomIn: zoomOut: actualSize: originalSize: zoomtoFit: fillScreen: fullScreen: rotateLeft: rotateRight: "
     "flipHoriz: flipVert: tileHoriz: tileVert: copy: saveAs:",
     true},
    {"AnyPinnet", AnyPinnet, AnyPinnet, "", false},
    {"MinimizeAll", MinimizeAll, MinimizeAll, "minimizeAll:", true},
    {"CloseAll", CloseAll, CloseAll, "closeAll:", true},
    {"PreviousFrame", PreviousFrame, PreviousFrame, "previousFrame:", true},
    {"NextFrame", NextFrame, NextFrame, "nextFrame:", true},
    {"OpenPasteboard", OpenPasteboard, OpenPasteboard, "openPasteboard:", true},
    {"SwitchClicks", SwitchClicks, SwitchClicks, "switchClicks:", true},
    {"Replay", Replay, Replay, "replay:", true},
    {"Recording", RecordingBase, RecordingBase + 2, "record:", true},
    {"SwitchDragging", SwitchDragging, SwitchDragging, "switchDragging:", true},
    {"Reload", Reload, Reload, "reload:", true},
    {"ReloadAll", ReloadAll, ReloadAll, "reloadAll:", true},
    {"RunMode", RunModeBase, RunModeBase + 2, "runMode:", true},
    {"StopAll", StopAll, StopAll, "stopAll:", true},
    {"WaitForAll", WaitForAll, WaitForAll, "waitForAll:", true},
    {"StartAll", StartAll, StartAll, "startAll:", true},
    {"FilterKind", FilterKindBase, LastFilterKindTag, "filter:", true},
    {"RemoveAllFilters", RemoveAllFilters, RemoveAllFilters, "filter:", true},
    {"RemoveLastFilter", RemoveLastFilter, RemoveLastFilter, "filter:", true},
    {"FilterOfPopup", FilterOfPopup, FilterOfPopup, "filter:", true},
    {"CustomMatrix", CustomMatrix, CustomMatrix, "filter:", true},
    {"AddFavorite", AddFavorite, AddFavorite, "addFavorite:", true},
    {"OfFavorite", OfFavorite, OfFavorite, "setFavorite: removeFavorite:", true},
    {"FavoriteItem", FavoriteItem, FavoriteItem, "loadFavorite:", false},
    {"Level", FrontLevel, BackLevel, "setWindowLevel:", true},
    {"AllToBackLevel", AllToBackLevel, AllToBackLevel, "sendAllToBackLevel:", true},
    {"AllToNormalLevel", AllToNormalLevel, AllToNormalLevel, "sendAllToNormalLevel:", true},
    {"AllToTopLevel", AllToTopLevel, AllToTopLevel, "sendAllToTopLevel:", true},
    {"Interval", IntervalBase, std::numeric_limits<qint64>::max(), "changeInterval:", true},
    {"ToggleInspector", ToggleInspector, ToggleInspector, "orderFrontInspectorPanel:", true},
    {"InspectorTab", InspectorTabBase, InspectorTabBase + InspectorTabCount - 1, "orderFrontInspectorPanel:", true},
    {"OpacityOfOne", OpacityOfOne, OpacityOfOne, "opacityUp: opacityDown:", true},
    {"OpacityOfAll", OpacityOfAll, OpacityOfAll, "opacityUp: opacityDown:", true},
    {"RandomOrder", RandomOrder, RandomOrder, "changeOrdering: changeSlideOrder:", true},
    {"SortedOrder", SortedOrder, SortedOrder, "changeOrdering: changeSlideOrder:", true},
    {"StoredValue", 0, LastStoredValue,
     "changeInitialSizeOfWebcams: changeWebcamSizing: changeInitialSizeOfImages: changeSlideSizing: "
     "changeDefaultLevel:",
     true},
};

}  // namespace glimmerdeck::MenuTag
