#pragma once

#include "shell/asset_catalog.hpp"

namespace folioray {

// The interface build compiled into the executable. Defined by the source
// that gen_assets generates from dist/ at build time.
const AssetCatalog& embeddedAssets();

}  // namespace folioray
