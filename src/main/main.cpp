#include "platform/core/EventLoop.h"

#include <cstdio>

int main() {
    pv::EventLoop loop;
    std::puts("penvella: the platform runtime is up; the application window is not built yet.");
    return 0;
}
