#pragma once

// Hands the screens that entries open in (the folder page, the viewer) to the operations on
// entries, which every list screen runs and which therefore include no screen. Call once at
// start, before anything is opened.
void installScreenOpeners();
