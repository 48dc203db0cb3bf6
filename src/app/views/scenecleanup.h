#pragma once

// Frees the scene graph textures of the images a destroyed scene let go of. The scene graph
// deletes those only while it prepares a frame, and once the last window is gone no frame
// comes: this draws one frame of an empty window that is never shown. Call it after the QML
// engine is destroyed, before the program (or a test) ends.
void flushReleasedSceneTextures();
