// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>
#include <optional>

// How far the pointer has moved on native Wayland, summed from the
// compositor's relative motion events (relative-pointer-unstable-v1). A
// Wayland client learns the pointer's position only on its own surfaces,
// and compositors differ in where they count it from while a button is held
// on a surface that moves (sway keeps the place of the press); the motion
// itself means the same everywhere.
namespace pointertravel {

// Starts listening, once: to be called when the window is made.
void listen();

// The motion summed since listening began; nullopt where the compositor or
// the build offers no relative motion.
std::optional<QPointF> total();

} // namespace pointertravel
