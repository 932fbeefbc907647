#pragma once

class QQmlEngine;
class QQuickWindow;

// Gives memory back once the window rests after a change of screens: start-up, signing in or
// out, and the last pushed screen closing each leave freed objects, garbage in the script heap
// and compiled views no screen uses any more. Two seconds after the last such change the
// engine collects its garbage and drops unused compiled views, the scene lets go of what it
// can rebuild, and on Linux the C library hands its free heap pages back to the system.
// Call once the window is loaded; it lives as long as the window.
void trimWhenResting(QQuickWindow *window, QQmlEngine *engine);
