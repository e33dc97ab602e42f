# The spellings the layer check is tried on, one planted tree each: layer_case(<name>
# <tree> <what follows #include> <the broken rule, or ACCEPTED>). In the application's
# tree (app) the include stands in pinnet/ below commands/ and the top's
# PinnetDelegate.h; in the library's (lib) it stands in text/, which links platform but
# not images, beside an application/ folder. @ROOT@ is the planted tree's root, @WORK@
# the folder it lies in.
layer_case(plain-folder app [["commands/MenuBar.h"]] "pinnet/ may not include commands/")
layer_case(parent-folder app [["../commands/MenuBar.h"]] "pinnet/ may not include commands/")
layer_case(angled-folder app [[<commands/MenuBar.h>]] "pinnet/ may not include commands/")
layer_case(dot-folder app [["./commands/MenuBar.h"]] "pinnet/ may not include commands/")
layer_case(inner-parent-folder app [["pinnet/../commands/MenuBar.h"]] "pinnet/ may not include commands/")
layer_case(doubled-slash-folder app [["commands//MenuBar.h"]] "pinnet/ may not include commands/")
layer_case(absolute-folder app [["@ROOT@/commands/MenuBar.h"]] "pinnet/ may not include commands/")
# A comment or a line break inside a directive, and comment marks inside strings, hide
# nothing: the directive is reported as the check reads it, with the line of its name
# (a backslash is written twice: the macro takes one).
layer_case(commented-folder app [[/* c */ "../commands/MenuBar.h"]] "pinnet/ may not include commands/"
  [[#include  "../commands/MenuBar.h"]] 2)
layer_case(continued-folder app [[\\
"../commands/MenuBar.h"]] "pinnet/ may not include commands/" [[#include "../commands/MenuBar.h"]] 3)
layer_case(comment-marks-in-strings app [["../settings/Preferences.h"
const char* opening = "/*";
#include "../commands/MenuBar.h"
const char* closing = "*/";]] "pinnet/ may not include commands/" [[#include "../commands/MenuBar.h"]] 4)
layer_case(plain-top app [["PinnetDelegate.h"]] "pinnet/ may not include PinnetDelegate.h, a header of the top")
layer_case(parent-top app [["../PinnetDelegate.h"]] "pinnet/ may not include PinnetDelegate.h, a header of the top")
layer_case(angled-top app [[<PinnetDelegate.h>]] "pinnet/ may not include PinnetDelegate.h, a header of the top")
layer_case(own-folder app [["ImageView.h"]] ACCEPTED)
layer_case(lower-folder-by-parent app [["../settings/Preferences.h"]] ACCEPTED)
layer_case(not-ours app [[<QString>]] ACCEPTED)
layer_case(lib-plain lib [["images/Image.h"]] "the text target does not link images")
layer_case(lib-parent lib [["../images/Image.h"]] "the text target does not link images")
layer_case(lib-angled lib [[<images/Image.h>]] "the text target does not link images")
layer_case(lib-application lib [["../../application/pinnet/ImageView.h"]]
  "the text target may not include @WORK@/application/pinnet/ImageView.h")
layer_case(lib-lower-by-parent lib [["../platform/Url.h"]] ACCEPTED)
