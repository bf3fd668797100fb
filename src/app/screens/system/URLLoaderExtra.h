#pragma once
#include "platform/net/URLLoader.h"

#include <string>

// A web request that carries what its queue entry fetched, so that its
// completion knows where the body goes.
class URLLoaderExtra : public pv::URLLoader {
public:
    using pv::URLLoader::URLLoader;
    std::string title;
    std::string xmlFile;
    std::string datFile;
    std::string filename;
    bool isDoc = false;
};
