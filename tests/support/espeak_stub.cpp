// Stands in for libespeak-ng.so.1 without any of its functions: the voice
// must take it as no engine at all.
extern "C" int kiosk_espeak_stub() {
    return 0;
}
