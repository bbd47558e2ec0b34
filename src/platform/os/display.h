#pragma once
// Whether a desktop program can open windows here. On Linux that needs an X11 or Wayland
// display (or a Qt platform named through QT_QPA_PLATFORM, such as offscreen); without one
// Qt aborts when the application is created, so the program asks first.
namespace Platform {

bool hasDisplay();

} // namespace Platform
