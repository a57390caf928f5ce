// A shared library without the developer library's entry point (a test fixture: it must be passed
// over).
extern "C" __attribute__((visibility("default"))) int KestBlankLibrary() {
  return 1;
}
