#pragma once

// Call first thing in main(), before anything uses TLS or a digest.
//
// Qt's network thread holds per-thread TLS library state that is freed as the thread ends,
// and that thread may still be ending when the program exits. The library's own clean-up at
// exit would tear its thread bookkeeping down under it and strand that state. Leaving the
// library to the operating system at exit lets every thread finish in its own time.
void keepTlsLibraryUntilExit();
