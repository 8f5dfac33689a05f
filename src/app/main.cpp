// The desktop client: log in, then search.

#include "app/Program.h"
#include "platform/Application.h"

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    return RunProgram();
}
