/*
 * Passes every argument after the program's name to RunPageCommand, exiting with its result.
 */
#include "app/PageCommand.h"

int main(int argc, char* argv[])
{
    return RunPageCommand(std::vector<std::string>(argv + 1, argv + argc));
}
