#pragma once
// The program's windows meet here: each knows only the host interface of the
// window it calls (the editor its EditorHost, the viewer its ViewerHost), the
// main window implements them, and these functions connect the windows.
// main() calls AppWiring::Install; tests call it to get the program's wiring.

class frmMain;
class frmMailEditor;
class MainWindowHost;

namespace EditorWiring {
// Makes `editor` the program's editor window with `main` as its host, and
// sends the main window's editor commands (new message, replies, view) and
// its closing of the editor there. The viewer's commands call modCommon::ViewMail.
void Install(frmMain &main, frmMailEditor &editor, MainWindowHost &host);
// Gives the editor the viewer's colouring, smiley table and city lookup and
// the UU encoder (EditorSeams).
void InstallSeams();
} // namespace EditorWiring

namespace ToolsWiring {
// Connects the search window (menu, toolbar button 4) and the decode window
// (toolbar button 21) to the main window; other toolbar buttons go on to the
// hook that was there before.
void install(frmMain &window);
// The decode window for the area open in the main window; nothing without one.
void ShowDecodeWindow(frmMain &window);
} // namespace ToolsWiring

namespace AppWiring {
// Everything the program connects between its windows before the start-up:
// the editor and its host, the seams of the editor and the settings window,
// the area-select window of copy and move, the search, the settings command
// and the start-up's Main. `host` lives as long as both windows.
void Install(frmMain &main, frmMailEditor &editor, MainWindowHost &host);
} // namespace AppWiring
