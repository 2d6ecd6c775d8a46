#pragma once
#include <thread>

class QApplication;
class QWidget;

namespace kiosk {

// Loads the font configuration (a parse of its XML files and the font
// cache, a fifth of the start) on a second core while Qt starts on the
// first, where there is one. Where fontconfig is not used, it does nothing.
// wait() before anything asks for a font; the destructor waits too.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad();
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;
    void wait();

private:
    std::thread loading_;
};

// The "Windows10" look: Fusion with the style sheet carried as a resource,
// the button-face palette, and installed stand-ins with Cyrillic glyphs for
// the Windows fonts the window's design names (Tahoma, Segoe UI).
void applyWindows10Style(QApplication& application);

// Has every widget of the tree that names a font of its own name its
// stand-in instead, where one was installed. The font matcher then looks up
// one family that exists, not each missing one followed by its stand-in,
// and works out one list of fallback fonts instead of one per family.
void useStandInFonts(QWidget& root);

} // namespace kiosk
