// A small library for the LoadLibrary tests: two procedures, one with state of its own.
extern "C" int TestAdd(int a, int b) {
    return a + b;
}

extern "C" int TestCount() {
    static int calls = 0;
    return ++calls;
}
