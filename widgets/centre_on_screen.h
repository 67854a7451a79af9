#pragma once
// Puts a window in the middle of the screen it is on (the primary one before it is shown).

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qb {

inline void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen)
        window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace qb
