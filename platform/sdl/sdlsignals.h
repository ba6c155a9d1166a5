#pragma once

// SDL turns SIGINT and SIGTERM into quit events when its event subsystem
// starts (the audio and joystick subsystems start it). Nobody here reads
// SDL events, so the signals would be lost and the program could not be
// stopped. Call before the first SDL subsystem starts.
void sdlleavesignalsalone();
