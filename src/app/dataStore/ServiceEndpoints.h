#pragma once
#include <string>

// The addresses of the maker's hosts and sites, all settings of the build.
class ServiceEndpoints {
public:
    // Points every one (DrawGlobals' endpoints, the content manifest, the
    // service host and the analytics collector) at one address: our own
    // services in scripted runs, a closed port for an offline run.
    static void pointAt(const std::string& base);
};
