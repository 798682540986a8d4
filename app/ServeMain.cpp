/*
 * Passes every argument after the program's name to RunServeCommand, exiting with its result.
 */
#include "app/ServeCommand.h"

int main(int argc, char* argv[])
{
    return RunServeCommand(std::vector<std::string>(argv + 1, argv + argc));
}
