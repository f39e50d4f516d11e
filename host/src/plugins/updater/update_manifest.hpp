#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/page_json.hpp"
#include "core/result.hpp"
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
    PageJson raw;  // the document as received, handed to the page as it is
};

// The manifest, or an error naming what is wrong with it.
Result<UpdateManifest> parseUpdateManifest(std::string_view text);

// The package for `platform`; an error when the release has none.
Result<UpdatePackageEntry> packageFor(const UpdateManifest& manifest, std::string_view platform);

}  // namespace folioray
