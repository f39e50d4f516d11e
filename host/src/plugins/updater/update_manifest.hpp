#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugins/updater/semantic_version.hpp"

namespace folioray {

// One platform's package in the manifest.
struct UpdatePackageEntry {
    std::string url;        // http or https
    std::string signature;  // the text of the package's .minisig file
};

// The release feed's "latest.json":
//   {"version": "1.2.0", "notes": "…", "pub_date": "2025-03-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "…", "signature": "…"}}}
// "notes" and "pub_date" may be absent.
struct UpdateManifest {
    SemanticVersion version;
    std::string notes;
    std::optional<std::string> pubDate;
    std::map<std::string, UpdatePackageEntry, std::less<>> platforms;
    nlohmann::ordered_json raw;  // the document as received
};

// Throws UpdateError naming what is wrong.
UpdateManifest parseUpdateManifest(std::string_view text);

// The package for `platform`; throws UpdateError when the release has none.
const UpdatePackageEntry& packageFor(const UpdateManifest& manifest, std::string_view platform);

}  // namespace folioray
