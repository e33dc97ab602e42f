// The desktop services the library asks for through its hooks: modal alert panels
// and opening a URL in the user's browser, both on the GUI thread.
#pragma once

namespace glimmerdeck {

// Installs the alert runner and the URL opener; called once the application object exists.
void installWorkspaceServices();

}  // namespace glimmerdeck
