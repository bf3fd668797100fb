#pragma once
#include "app/dataStore/FilePro.h"

#include <optional>
#include <string>

class AppData;

// The twelve built-in library slots: their names, titles and the
// catalogue and picture zip the application carries for each.
class EmbedImageLibraries {
public:
    static constexpr int SLOTS = 12;
    static std::string getLibraryName(int slot);
    static std::string getLibraryDesc(int slot);
    // The embedded catalogue (catalogue flag set) or picture zip; none for
    // a slot outside 1 to 12.
    static std::optional<Bytes> getLibrary(int slot, bool catalogue);

    // Installs each slot the manifest wants for this platform when its
    // installed version differs from the embedded one, and registers every
    // slot with the content holder.
    static void installAndRegister(AppData& appData);
    // Where the embedded pairs lie.
    static std::string resourceFolder();
};
