// The application-wide references to the six windows, created once at start-up in this order:
// main window, save-report window, help window, About window, options window, print-report window.
#pragma once

namespace kelvora {

class TDemoFrm;
class TSaveFrm;
class THelpFrm;
class TAboutFrm;
class TOptFrm;
class TPrintFrm;

struct AppWindows {
    TDemoFrm* DemoFrm = nullptr;
    TSaveFrm* SaveFrm = nullptr;
    THelpFrm* HelpFrm = nullptr;
    TAboutFrm* AboutFrm = nullptr;
    TOptFrm* OptFrm = nullptr;
    TPrintFrm* PrintFrm = nullptr;
};

// The one set of references; filled by the start-up code, read by the windows' commands.
AppWindows& Windows();

} // namespace kelvora
