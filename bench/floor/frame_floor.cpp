// The floor for a first frame: a static program that does nothing but switch
// to the alternate screen and write the bytes it is given (a full-screen
// program's first frame) in one call, then waits for one byte of input and
// gives the screen back. No program shows the same frame in less time.
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char alternateScreen[] = "\x1b[?1049h";
    iovec parts[2] = {{alternateScreen, sizeof alternateScreen - 1}, {argv[1], std::strlen(argv[1])}};
    if (writev(STDOUT_FILENO, parts, 2) < 0)
        return 1;
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) < 0)
        return 1;
    constexpr char normalScreen[] = "\x1b[?1049l";
    return write(STDOUT_FILENO, normalScreen, sizeof normalScreen - 1) < 0 ? 1 : 0;
}
