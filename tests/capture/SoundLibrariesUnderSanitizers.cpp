// How the test program meets the sound libraries (PortAudio, ALSA and its plugins, the sound
// server's client library) under the sanitizers. Those libraries are not instrumented.

#if defined(__SANITIZE_ADDRESS__)
// ALSA loads and unloads its plugins (and through them sound-server and codec libraries) on every
// device probe. Memory those libraries keep in their globals becomes unreachable once they are
// unloaded, and the leak checker reports it against an unknown module. The test program keeps
// every library it loaded resident instead, so the leaks it reports are its own.
extern "C" int dlclose(void*) {
    return 0;
}
#endif

// Under the thread sanitizer the same libraries need suppressions: tests/sanitizers/tsan.supp.
