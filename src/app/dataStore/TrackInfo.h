#pragma once
#include <string>

// Title and author of a music track.
class TrackInfo {
public:
    explicit TrackInfo(std::string name = "", std::string author = "")
        : trackName(std::move(name)), trackAuthor(std::move(author)) {}
    std::string trackName;
    std::string trackAuthor;
    bool operator==(const TrackInfo&) const = default;
};
