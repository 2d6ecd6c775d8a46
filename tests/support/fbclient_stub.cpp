// A client library that lacks functions the programs call: the first the
// loader looks for is here, the second is not.
extern "C" int fb_cancel_operation() {
    return 0;
}
