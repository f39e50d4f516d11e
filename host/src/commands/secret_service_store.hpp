#pragma once

#include "commands/credential_store.hpp"

namespace folioray {

// Credentials in the freedesktop Secret Service (GNOME Keyring, KWallet…)
// through libsecret. Entries carry the attributes `service` and `username`
// and go to the default collection. Lookups match on those two attributes
// only, so an entry made with `secret-tool store service folioray username
// anthropic` is found too.
class SecretServiceStore final : public CredentialStore {
public:
    Result<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view user) override;
};

}  // namespace folioray
