// A library the tests load and unload while the program lets go of its library pages.
namespace {

int twice(int value) { return 2 * value; }
int squared(int value) { return value * value; }

// Function pointers are relocated when the library is loaded: they sit in the part that
// is made read-only afterwards.
int (*const operations[])(int) = {twice, squared};

}  // namespace

extern "C" int vellumorPageProbe(int which, int value) { return operations[which % 2](value); }
