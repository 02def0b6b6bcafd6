// The platform entry where SDL brings no main wrapper of its own: hands the command
// line to SDL_main and returns its result as the exit status.

#include <SDL_main.h>

int main(int argc, char* argv[])
{
    return SDL_main(argc, argv);
}
