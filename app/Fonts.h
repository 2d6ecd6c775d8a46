#pragma once
class QApplication;

namespace kiosk {

// The "Windows10" look: Fusion with the style sheet carried as a resource,
// the button-face palette, and installed stand-ins with Cyrillic glyphs for
// the Windows fonts the window's design names (Tahoma, Segoe UI).
void applyWindows10Style(QApplication& application);

} // namespace kiosk
