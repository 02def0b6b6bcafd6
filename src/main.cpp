#include <cstdio>

// The application shell lands with its own change; until then the program only says so.
int main()
{
    std::puts("Quimbrel: the application shell is not built yet.");
    return 0;
}
