// The emulator's entry point.
int main() { return 0; }
