// A program for the Windows services test to start: it leaves "<its own path>.ran" behind
// and ends at once, so the test can tell that it really ran.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 1;
    std::FILE *ran = std::fopen((std::string(path) + ".ran").c_str(), "w");
    if (!ran)
        return 1;
    std::fputs("ran\n", ran);
    return std::fclose(ran) == 0 ? 0 : 1;
}
